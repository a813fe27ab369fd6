// What one pass over folders that other programs fill may read in all: so
// many files and so many bytes. A reader of such folders (desktop entries,
// autostart entries, property lists, Flatpak and snap metadata) gives each
// pass a budget of its own, so a folder packed with large or countless
// files costs a bounded time and memory whatever it holds; what lies past
// the budget is not read in that pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

class ReadBudget {
public:
    constexpr ReadBudget(std::size_t files, uint64_t bytes) : files_(files), bytes_(bytes) {}

    // Takes one file of `bytes` bytes from the budget: true when a file and
    // that many bytes were left. A file that does not fit is not to be read,
    // but still counts as a file looked at.
    bool take(uint64_t bytes);
    // The content of `file` when it is a regular file of at most `maxBytes`
    // bytes that fits what is left (as fs::readRegularFile reads it); its
    // bytes are taken from the budget. Every call counts as a file.
    std::optional<std::string> read(const std::filesystem::path& file, uint64_t maxBytes);

    // Nothing more can be read: no file or no byte is left.
    bool exhausted() const { return files_ == 0 || bytes_ == 0; }

private:
    std::size_t files_;
    uint64_t bytes_;
};

}  // namespace quarn
