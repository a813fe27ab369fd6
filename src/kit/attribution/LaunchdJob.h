#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// The longest label and program a launchd property list is read with, in
// bytes: labels are reverse-DNS names of tens of bytes, and no path is
// longer than the system's limit for one. A list with a longer one is
// passed over, as a malformed one is.
inline constexpr std::size_t maxLaunchdLabelBytes = 1024;
inline constexpr std::size_t maxLaunchdProgramBytes = 4096;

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
