#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// One launchd job as its property list describes it.
struct LaunchdJob {
    std::string label;                    // the Label key
    std::optional<std::string> program;   // Program, else the first of ProgramArguments
    std::string plistPath;                // the property-list file
    std::string domain;                   // "user", "global" or "system", from its folder
    std::optional<int32_t> pid;           // running PID; the launchd index leaves it absent

    friend bool operator==(const LaunchdJob&, const LaunchdJob&) = default;
};

}  // namespace quarn
