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
    return line;
}

}  // namespace quarn
