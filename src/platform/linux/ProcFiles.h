// Reading /proc files without allocating per read: the sampler reads two
// files per process on every pass, so the buffers keep their storage.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::proc {

// Storage that grows to the largest file read through it and stays there.
class ReadBuffer {
public:
    std::string_view view() const { return {data_.get(), size_}; }

private:
    // Reads `fd` to its end, with pread from offset 0 when `fromStart`.
    friend bool readAll(int fd, ReadBuffer& buffer, bool fromStart);
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Reads the whole file at `path`, relative to the open folder `folder`
// (or absolute), into `buffer`. False when it cannot be opened or read.
bool readFileAt(int folder, const char* path, ReadBuffer& buffer);
// Reads the whole open file `fd` from its start (pread from offset 0, so
// the file's own position does not matter), into `buffer`. A /proc file
// kept open gives its current text on every such read. False when it
// cannot be read, which for the file of a process that ended is always so;
// errno then tells why.
bool readOpenFile(int fd, ReadBuffer& buffer);
// The same for an absolute path, into a fresh text.
std::optional<std::string> readFile(const std::string& path);

// The target of the link at `path` relative to `folder`; absent when it
// cannot be read or is empty.
std::optional<std::string> readLinkAt(int folder, const char* path);

// The folder argument that makes the calls above take `path` as it stands.
int currentFolder();

}  // namespace quarn::proc
