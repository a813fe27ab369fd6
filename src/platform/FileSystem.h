// File operations whose exact system calls matter: appends that never
// truncate, atomic replacement, bounded reads of regular files, and the
// program's own executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quarn::fs {

// Appends `bytes` with O_APPEND, creating the file (mode 0644) when missing.
// Lines of several writers never overwrite each other. False on failure.
bool appendToFile(const std::filesystem::path& file, std::string_view bytes);

// Writes `bytes` to a temporary file in the same folder, syncs it, gives it
// `mode` and renames it over `file`: readers see the old or the new content.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, uint32_t mode = 0644);
// The same, reporting why it failed: the error of the first step that
// failed (empty on success).
std::error_code writeFileAtomicallyReporting(const std::filesystem::path& file, std::string_view bytes,
                                             uint32_t mode = 0644);

// The content of `file` when it is a regular file of at most `maxBytes`
// bytes; absent for anything else (missing, folder, FIFO, too large, unreadable).
std::optional<std::string> readRegularFile(const std::filesystem::path& file, uint64_t maxBytes);

// The first `maxBytes` bytes of `file` (all of a shorter one) when it is a
// regular file; absent for anything else.
std::optional<std::string> readRegularFileStart(const std::filesystem::path& file, uint64_t maxBytes);

// Which file a path names: equal identities are the same file, whatever
// its name now.
struct FileIdentity {
    uint64_t device = 0;  // the file system's device number
    uint64_t inode = 0;   // the file's number on that device
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `file` (links not followed); absent when there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& file);

// What a writer leaves on a file: which file it is, its size, when its
// content last changed and when anything of it last changed. Two equal
// states of one path mean nobody wrote to the file in between: a program
// may set the modification time back, but the change time only the system
// sets, to the time of the change.
struct FileState {
    FileIdentity identity;
    uint64_t size = 0;
    int64_t modifiedNanos = 0;  // modification time, nanoseconds since 1970
    int64_t changedNanos = 0;   // status change time, nanoseconds since 1970
    bool operator==(const FileState&) const = default;
};
// The state of the file `file` names, links followed; absent when there is none.
std::optional<FileState> fileState(const std::filesystem::path& file);

// Size in bytes of a file; absent when it cannot be read.
std::optional<uint64_t> fileSize(const std::filesystem::path& file);

// A regular file (links followed) that this user may execute.
bool isExecutableFile(const std::filesystem::path& file);

// The folder of the running program's executable (/proc/self/exe on Linux).
std::optional<std::filesystem::path> ownExecutableFolder();

// The longest file name, in bytes, the file system of `folder` takes;
// absent when it cannot be told.
std::optional<std::size_t> longestName(const std::filesystem::path& folder);

// The system's text for an error number.
std::string errorText(int errorNumber);

}  // namespace quarn::fs
