// The collector agent's command line. The first "--interval" followed by a
// decimal number sets the interval: that number, but at least 5 seconds (a
// value that is not a number, "nan", counts as 5); with no number after it
// (another word, or nothing) the interval is 60 seconds. The first "--db"
// followed by an argument takes that argument verbatim as the database's
// path; without one the database is the one in the support folder. Every
// other argument is ignored: the service manager passes "run". Only two
// things are not run: "--help" prints the usage, and an interval the start
// line cannot print as a whole number of seconds (positive infinity, or
// 2^63 seconds or more) is refused with a message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Folders.h"

namespace quarn {

struct AgentCommandLine {
    // What the program does with the line.
    enum class Action {
        run,         // run the collector
        help,        // print the usage to standard output and end with status 0
        usageError,  // print the mistake and the usage to standard error and end with status 2
    };

    static constexpr double defaultInterval = 60;
    static constexpr double minimumInterval = 5;
    // The start line prints the interval as a signed 64-bit number of
    // seconds: an interval must stay below this (2^63).
    static constexpr double intervalLimit = 9'223'372'036'854'775'808.0;

    Action action = Action::run;
    std::string mistake;                 // what is wrong, in a few words (usageError only)
    double interval = defaultInterval;   // seconds between tick starts
    std::filesystem::path databasePath;  // the history database, taken verbatim as a file path
    // Lines for the log when an option was not used as given (an interval
    // raised to 5 s, or a value that is not a number, or an option standing
    // last); empty when every option was used as given.
    std::vector<std::string> warnings;

    // The options of `arguments` (those after the program's name). Without
    // "--db", the database is the one in the support folder of `folders`.
    // The argument after the first "--interval" and "--db" is their value
    // whatever it is; a "--help" anywhere else asks for the usage.
    static AgentCommandLine parse(const std::vector<std::string>& arguments,
                                  const Folders& folders = Folders::current());

    // A decimal number: an optional sign, digits with an optional fraction
    // and exponent, or "nan" / "inf" / "infinity" in any case; the whole text
    // must read, with no blank, unit or hexadecimal prefix ("5s", " 7" and
    // "0x10" are no numbers). A number too large for a double reads as an
    // infinity, one too small as 0.
    static std::optional<double> decimalNumber(std::string_view text);

    // The short usage text, ending with a line break.
    static std::string usage();
};

}  // namespace quarn
