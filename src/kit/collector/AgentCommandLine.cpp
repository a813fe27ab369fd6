/*
 * Turns the agent's arguments into an action, an interval, a database path and log warnings.
 * parse() first scans for --help and then reads the value after the first --interval with
 * decimalNumber. It refuses values at or above intervalLimit before anything converts them to
 * whole seconds, and raises the rest to at least minimumInterval. Last, it takes the argument
 * after the first --db as the path. Arguments that fit no rule produce nothing.
 */
#include "kit/collector/AgentCommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

#include "kit/support/Paths.h"

namespace quarn {
namespace {

// The argument after the first `option`; null when there is none.
const std::string* valueAfter(const std::vector<std::string>& arguments, const std::string& option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    // An option that stands last has no value and gives null, the same as an absent option;
    // callers tell the two apart with a second search.
    if (found == arguments.end() || found + 1 == arguments.end()) return nullptr;
    return &*(found + 1);
}

bool takesValue(const std::string& argument) { return argument == "--interval" || argument == "--db"; }

// Whether "--help" stands anywhere but as the value of an option.
bool asksForHelp(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (takesValue(arguments[i])) {
            // Skips the value, so --db --help uses --help as the path instead of asking for help.
            // Every --interval or --db is skipped this way, not only the first.
            ++i;
            continue;
        }
        if (arguments[i] == "--help") return true;
    }
    return false;
}

// A number whose digits are right but whose size a double cannot hold: the
// C library rounds it to an infinity or to 0, whatever the process's locale.
double outOfRange(const std::string& digits) {
    // Built once, on first use. If newlocale fails, plain strtod is used, which follows the
    // process's locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Only called on text that from_chars has already read whole: 1e400 gives infinity and 1e-400
    // gives 0.
    return c ? strtod_l(digits.c_str(), nullptr, c) : std::strtod(digits.c_str(), nullptr);
}

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

}  // namespace

std::optional<double> AgentCommandLine::decimalNumber(std::string_view text) {
    bool negative = false;
    // from_chars accepts no leading +, so the sign is taken off here and applied at the end.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One sign at most; from_chars would take a second minus.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    // Any unread rest, such as the s in 5s, rejects the text.
    if (result.ptr != text.data() + text.size()) return std::nullopt;
    // When the value is out of range, from_chars leaves number untouched, so the text is read
    // again in the C locale.
    if (result.ec == std::errc::result_out_of_range) {
        number = outOfRange(std::string(text));
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    // Negating after the parse turns -1e400 into negative infinity.
    return negative ? -number : number;
}

AgentCommandLine AgentCommandLine::parse(const std::vector<std::string>& arguments, const Folders& folders) {
    AgentCommandLine line;
    if (asksForHelp(arguments)) {
        line.action = Action::help;
        return line;
    }

    // Truncates toward zero, so 5.9 prints as 5 s. It is only used on values below intervalLimit,
    // where the cast to int64_t is in range.
    const auto seconds = [](double value) { return std::to_string(static_cast<int64_t>(value)) + " s"; };
    const std::string* value = valueAfter(arguments, "--interval");
    const std::optional<double> number = value ? decimalNumber(*value) : std::nullopt;
    // Positive infinity and 1e19 both land here; negative infinity does not.
    if (number && *number >= intervalLimit) {
        // The start line could not say how long the collector waits.
        line.action = Action::usageError;
        line.mistake = "--interval " + quoted(*value) + " is too large: the interval must be below 2^63 seconds";
        return line;
    }
    if (number) {
        // Not a number ("nan") counts as 5.
        line.interval = std::isnan(*number) ? minimumInterval : std::max(*number, minimumInterval);
        if (std::isnan(*number)) {
            line.warnings.push_back("--interval " + quoted(*value) + " is not a number; sampling every " +
                                    seconds(line.interval));
        } else if (line.interval != *number) {
            line.warnings.push_back("--interval " + quoted(*value) + " is below " + seconds(minimumInterval) +
                                    "; sampling every " + seconds(line.interval));
        }
    } else if (value) {
        line.warnings.push_back("--interval " + quoted(*value) + " is not a decimal number of seconds; sampling every " +
                                seconds(defaultInterval));
    } else if (std::find(arguments.begin(), arguments.end(), "--interval") != arguments.end()) {
        line.warnings.push_back("--interval has no number after it; sampling every " + seconds(defaultInterval));
    }

    const std::string* path = valueAfter(arguments, "--db");
    line.databasePath = path ? std::filesystem::path(*path) : Paths::databaseURL(folders);
    // The same second search as for --interval: it finds a --db that stands last.
    if (!path && std::find(arguments.begin(), arguments.end(), "--db") != arguments.end()) {
        line.warnings.push_back("--db has no path after it; using " + line.databasePath.string());
    }
    return line;
}

std::string AgentCommandLine::usage() {
    return "Usage: QuarnAgent [run] [--interval <seconds>] [--db <path>]\n"
           "Samples every process and the machine each interval and writes them to the history database.\n"
           "  run                   ignored (the service manager passes it), as is any other word\n"
           "  --interval <seconds>  seconds between samples, a decimal number; at least 5 (default 60)\n"
           "  --db <path>           the history database file (default: quarn.sqlite in the support folder)\n"
           "  --help                show this text\n"
           "Environment: QUARN_VERBOSE=1 adds DEBUG lines to the log.\n";
}

}  // namespace quarn
