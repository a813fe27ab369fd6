#include "kit/collector/AgentCommandLine.h"

#include <algorithm>
#include <cmath>

#include "kit/sampling/ToolOutput.h"
#include "kit/support/Paths.h"

namespace quarn {
namespace {

// The argument after the first `option`; null when there is none.
const std::string* valueAfter(const std::vector<std::string>& arguments, const std::string& option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    if (found == arguments.end() || found + 1 == arguments.end()) return nullptr;
    return &*(found + 1);
}

bool takesValue(const std::string& argument) { return argument == "--interval" || argument == "--db"; }

// The first "--help"/"-h" or unknown option, skipping option values.
AgentCommandLine::Action actionOf(const std::vector<std::string>& arguments, std::string& unknown) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (takesValue(argument)) {
            ++i;
            continue;
        }
        if (argument == "--help" || argument == "-h") return AgentCommandLine::Action::help;
        if (argument.starts_with("-")) {
            unknown = argument;
            return AgentCommandLine::Action::usageError;
        }
    }
    return AgentCommandLine::Action::run;
}

}  // namespace

AgentCommandLine AgentCommandLine::parse(const std::vector<std::string>& arguments, const Folders& folders) {
    AgentCommandLine line;
    if (const std::string* value = valueAfter(arguments, "--interval")) {
        if (const auto seconds = tool_output::decimalDouble(*value)) {
            line.interval = std::isnan(*seconds) ? minimumInterval : std::clamp(*seconds, minimumInterval, maximumInterval);
        }
    }
    const std::string* path = valueAfter(arguments, "--db");
    line.databasePath = path ? std::filesystem::path(*path) : Paths::databaseURL(folders);
    line.action = actionOf(arguments, line.unknownOption);
    return line;
}

std::string AgentCommandLine::usage() {
    return "Usage: QuarnAgent [run] [--interval <seconds>] [--db <path>]\n"
           "Samples every process and the machine each interval and writes them to the history database.\n"
           "  run                   ignored (the service manager passes it)\n"
           "  --interval <seconds>  seconds between samples, at least 5 (default 60)\n"
           "  --db <path>           the history database file (default: quarn.sqlite in the support folder)\n"
           "  -h, --help            show this text\n"
           "Environment: QUARN_VERBOSE=1 adds DEBUG lines to the log.\n";
}

}  // namespace quarn
