// The four readings the process detail sheet makes once per showing: the
// argument vector, the working directory, the open files and the thread
// count. A plain value handed from a worker thread to the sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct ProcessFacts {
    // Descriptors examined when reading the open files.
    static constexpr std::size_t openFileLimit = 512;

    std::vector<std::string> arguments;  // the argument vector; empty when unreadable
    std::optional<std::string> cwd;      // the working directory; absent when unreadable or empty
    std::vector<std::string> files;      // distinct open-file paths, ascending byte order
    int32_t threads = 0;                 // thread count; 0 when unreadable

    // Normalises raw readings: the paths de-duplicated and sorted, an empty
    // working directory taken as none, an unreadable thread count as 0.
    static ProcessFacts make(std::vector<std::string> arguments, std::optional<std::string> cwd,
                             std::vector<std::string> openFiles, std::optional<int32_t> threads);

    friend bool operator==(const ProcessFacts&, const ProcessFacts&) = default;
};

}  // namespace quarn
