/*
 * Wraps POSIX file calls in small helpers that report failure as an absent value, false or an
 * error code instead of throwing. Writes either append through O_APPEND or fill a uniquely named
 * temporary file beside the target, sync it and rename it over the target, so the target holds the
 * old or the new bytes whole. Reads open without blocking, take only regular files and stop at a
 * byte bound. The other helpers turn stat, pathconf, /proc/self/exe and strerror_r into
 * identities, sizes, times, folders and message text.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::fs {
namespace {

// Writes all of `bytes`, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view bytes) {
    // Each pass drops what the kernel took from the front: a short write of 3 of 10 bytes leaves 7
    // for the next call.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted call wrote nothing, so the same bytes are offered again.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

bool appendToFile(const std::filesystem::path& file, std::string_view bytes) {
    // Mode 0644 applies only when the file is created here, and the process umask can still narrow
    // it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write call per line: with O_APPEND the kernel places it at the end
    // as a whole, so two programs appending never overwrite each other.
    const bool ok = writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, uint32_t mode) {
    // The reporting form returns an empty error_code on success, which converts to false, so true
    // here means written.
    return !writeFileAtomicallyReporting(file, bytes, mode);
}

std::error_code writeFileAtomicallyReporting(const std::filesystem::path& file, std::string_view bytes,
                                             uint32_t mode) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = file;
    // For "/a/conf.json" in process 4210, the third call in that process uses
    // "/a/conf.json.tmp.4210.2". The pid and counter keep concurrent writers apart, and O_EXCL
    // refuses a leftover file of the same name rather than reusing it.
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return {errno, std::generic_category()};
    // Keep the first failure's error: the clean-up below may change errno.
    const auto lastError = [] { return errno != 0 ? errno : EIO; };
    int failure = 0;
    errno = 0;
    // fchmod sets the exact mode even where umask narrowed the one given to open; fsync puts the
    // bytes on disk before the rename can show them under the real name.
    if (!writeAll(fd, bytes) || ::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
        failure = lastError();
    }
    if (::close(fd) != 0 && failure == 0) failure = lastError();
    // The rename runs only after a clean write and close, and replaces the target in one step.
    if (failure == 0 && ::rename(temp.c_str(), file.c_str()) != 0) failure = lastError();
    if (failure == 0) return {};
    ::unlink(temp.c_str());
    return {failure, std::generic_category()};
}

namespace {

// At most `maxBytes` bytes of a regular file, opened without waiting (a
// FIFO never blocks the reader). With `refuseLarger`, a file over the bound
// is refused rather than read in part; one that grows while it is read is
// read on up to the bound.
std::optional<std::string> readRegular(const std::filesystem::path& file, uint64_t maxBytes, bool refuseLarger) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (refuseLarger && static_cast<uint64_t>(info.st_size) > maxBytes)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    // Starts at the size fstat saw, capped at the bound. With maxBytes 10000 and a file of 6000
    // bytes that reaches 9000 while read: 6000 are read, the buffer grows to 10000, 3000 more
    // arrive, read returns 0, and the result is cut to 9000.
    content.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes, static_cast<uint64_t>(info.st_size))));
    size_t filled = 0;
    while (true) {
        if (filled == content.size()) {
            // A full buffer at the bound ends the read, so a file that grew past the bound yields
            // only its first maxBytes bytes.
            if (content.size() >= maxBytes) break;
            content.resize(std::min<uint64_t>(maxBytes, content.size() + 4096));
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    ::close(fd);
    // Drops the unfilled tail of the last growth step.
    content.resize(filled);
    return content;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& file, uint64_t maxBytes) {
    return readRegular(file, maxBytes, true);
}

std::optional<std::string> readRegularFileStart(const std::filesystem::path& file, uint64_t maxBytes) {
    return readRegular(file, maxBytes, false);
}

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& file) {
    struct stat info {};
    // lstat gives a symbolic link's own identity, while fileState and fileSize use stat and follow
    // links.
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileState> fileState(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    FileState state;
    state.identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    state.size = static_cast<uint64_t>(info.st_size);
    // Nanoseconds since the epoch: 5 s and 250 ns give 5000000250.
    state.modifiedNanos = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    state.changedNanos = static_cast<int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return state;
}

std::optional<uint64_t> fileSize(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

bool isExecutableFile(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // access checks execute permission for the process's real user and group IDs.
    return ::access(file.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> ownExecutableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

std::optional<std::size_t> longestName(const std::filesystem::path& folder) {
    // An empty folder asks about the current working directory; pathconf gives -1 on error or when
    // there is no limit.
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) return std::nullopt;
    return static_cast<std::size_t>(longest);
}

std::string errorText(int errorNumber) {
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(errorNumber);
}

}  // namespace quarn::fs
