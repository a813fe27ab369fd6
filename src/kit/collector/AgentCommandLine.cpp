#include "kit/collector/AgentCommandLine.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// The interval a value reads as; absent for a value that is not a number
// (not-a-number and infinities included) or lies outside the bounds.
std::optional<double> intervalOf(const std::string& value) {
    const auto seconds = tool_output::decimalDouble(value);
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    if (*seconds < AgentCommandLine::minimumInterval || *seconds > AgentCommandLine::maximumInterval) {
        return std::nullopt;
    }
    return *seconds;
}

// What is wrong with the value of the first "--interval" or "--db"; empty
// when nothing is. Standing last, the option has no value: the agent would
// otherwise run with a default nobody asked for.
std::string valueMistake(const std::string& option, const std::string* value) {
    if (option == "--interval") {
        if (value == nullptr) return "--interval needs a number of seconds after it";
        if (!intervalOf(*value)) return "--interval needs a number of seconds from 5 to 86400, not \"" + *value + "\"";
        return {};
    }
    if (value == nullptr) return "--db needs the path of a database file after it";
    if (value->empty()) return "--db needs the path of a database file, not an empty text";
    return {};
}

// The first "--help"/"-h", unknown option or wrong option value decides the
// action; option values are skipped over as values.
AgentCommandLine::Action actionOf(const std::vector<std::string>& arguments, AgentCommandLine& line) {
    bool seenInterval = false;
    bool seenDatabase = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (takesValue(argument)) {
            bool& seen = argument == "--interval" ? seenInterval : seenDatabase;
            const std::string* value = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
            // Only the first occurrence counts.
            if (!seen) line.mistake = valueMistake(argument, value);
            seen = true;
            if (!line.mistake.empty()) return AgentCommandLine::Action::usageError;
            ++i;
            continue;
        }
        if (argument == "--help" || argument == "-h") return AgentCommandLine::Action::help;
        if (argument.starts_with("-")) {
            line.unknownOption = argument;
            line.mistake = "unknown option " + argument;
            return AgentCommandLine::Action::usageError;
        }
    }
    return AgentCommandLine::Action::run;
}

}  // namespace

AgentCommandLine AgentCommandLine::parse(const std::vector<std::string>& arguments, const Folders& folders) {
    AgentCommandLine line;
    if (const std::string* value = valueAfter(arguments, "--interval")) {
        if (const auto seconds = intervalOf(*value)) line.interval = *seconds;
    }
    const std::string* path = valueAfter(arguments, "--db");
    line.databasePath = path ? std::filesystem::path(*path) : Paths::databaseURL(folders);
    line.action = actionOf(arguments, line);
    return line;
}

std::string AgentCommandLine::usage() {
    return "Usage: QuarnAgent [run] [--interval <seconds>] [--db <path>]\n"
           "Samples every process and the machine each interval and writes them to the history database.\n"
           "  run                   ignored (the service manager passes it)\n"
           "  --interval <seconds>  seconds between samples, from 5 to 86400 (default 60)\n"
           "  --db <path>           the history database file (default: quarn.sqlite in the support folder)\n"
           "  -h, --help            show this text\n"
           "Environment: QUARN_VERBOSE=1 adds DEBUG lines to the log.\n";
}

}  // namespace quarn
