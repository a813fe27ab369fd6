// The collector agent's command line: `--interval <seconds>` and
// `--db <path>`; anything else (launchd passes "run") is ignored.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Folders.h"

namespace quarn {

struct AgentCommandLine {
    // Bounds of the interval in seconds. A day is the most: the start line
    // prints the interval as a whole number, and a longer wait samples nothing.
    static constexpr double defaultInterval = 60;
    static constexpr double minimumInterval = 5;
    static constexpr double maximumInterval = 86'400;

    double interval = defaultInterval;   // seconds between tick starts
    std::filesystem::path databasePath;  // the history database, taken verbatim

    // The options of `arguments` (those after the program's name). Only the
    // first "--interval" and the first "--db" count, each with the argument
    // right after it. An interval that reads as a number is kept within the
    // bounds (not-a-number counts as the minimum); anything else, or a
    // missing value, gives the default. Without a path, the database is the
    // one in the support folder of `folders`.
    static AgentCommandLine parse(const std::vector<std::string>& arguments,
                                  const Folders& folders = Folders::current());
};

}  // namespace quarn
