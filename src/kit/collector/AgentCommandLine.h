// The collector agent's command line: `--interval <seconds>`, `--db <path>`
// and `--help` (or `-h`). Plain words (launchd passes "run") are ignored; an
// unknown option (any other argument that begins with "-"), an option
// without its value, an interval that is not a number from 5 to 86,400 and
// an empty path are mistakes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Folders.h"

namespace quarn {

struct AgentCommandLine {
    // What the program does with the line.
    enum class Action {
        run,         // run the collector
        help,        // print the usage to standard output and end with status 0
        usageError,  // print the usage to standard error and end with status 2
    };

    // Bounds of the interval in seconds. A day is the most: the start line
    // prints the interval as a whole number, and a longer wait samples nothing.
    static constexpr double defaultInterval = 60;
    static constexpr double minimumInterval = 5;
    static constexpr double maximumInterval = 86'400;

    Action action = Action::run;
    std::string unknownOption;           // the first unknown option (usageError only)
    std::string mistake;                 // what is wrong, in a few words (usageError only)
    double interval = defaultInterval;   // seconds between tick starts
    std::filesystem::path databasePath;  // the history database, taken verbatim as a file path

    // The options of `arguments` (those after the program's name). Only the
    // first "--interval" and the first "--db" count, each with the argument
    // right after it. Without "--db", the database is the one in the support
    // folder of `folders`. The value after every "--interval" and "--db" is a
    // value, whatever it is; the first "--help"/"-h", unknown option, option
    // standing last without its value, interval outside the bounds or not a
    // number at all ("abc", "nan", "inf", "1e400", "-5", "1e-300") or empty
    // path decides the action. Nothing is clamped: the agent never runs at
    // an interval other than the one asked for.
    static AgentCommandLine parse(const std::vector<std::string>& arguments,
                                  const Folders& folders = Folders::current());

    // The short usage text, ending with a line break.
    static std::string usage();
};

}  // namespace quarn
