#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <sstream>
#include <string>
#include <utility>

namespace quarn {
namespace {

// Tries again when the name was given to another file while its lock was
// being taken; more than a few such moves in a row is no longer a race.
constexpr int acquireAttempts = 5;
// The system's table of locks, one per line.
constexpr const char* locksTable = "/proc/locks";
constexpr uint64_t locksTableMaxBytes = 16 * 1024 * 1024;

fs::FileIdentity identityOf(const struct stat& info) {
    return fs::FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<fs::FileIdentity> identityAt(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return identityOf(info);
}

// A number of /proc/locks ("fe:00:10953167" is major, minor, inode).
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, int base) {
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool FileLock::lock(int descriptor) {
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    error_ = errno;
    heldElsewhere_ = errno == EWOULDBLOCK;
    return false;
}

FileLock FileLock::tryAcquire(const std::filesystem::path& file) {
    for (int attempt = 1;; ++attempt) {
        FileLock lock;
        // Read-only and without waiting: nothing is written, and opening a
        // FIFO in the file's place must not hang. Close-on-exec, so a program
        // the holder runs never keeps the lock alive.
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor < 0) {
            lock.error_ = errno;
            return lock;
        }
        struct stat info {};
        if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
            lock.error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            ::close(descriptor);
            return lock;
        }
        if (!lock.lock(descriptor)) {
            ::close(descriptor);
            return lock;
        }
        // The lock guards the file the name leads to now; another file put
        // in its place meanwhile has a lock of its own.
        if (identityAt(file) == identityOf(info)) {
            lock.descriptor_ = descriptor;
            lock.identity_ = identityOf(info);
            return lock;
        }
        ::close(descriptor);
        if (attempt == acquireAttempts) {
            lock.error_ = EAGAIN;
            return lock;
        }
    }
}

FileLock FileLock::create(const std::filesystem::path& file) {
    FileLock lock;
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (descriptor < 0) {
        lock.error_ = errno;
        return lock;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !lock.lock(descriptor)) {
        if (lock.error_ == 0) lock.error_ = errno;
        ::close(descriptor);
        return lock;
    }
    lock.descriptor_ = descriptor;
    lock.identity_ = identityOf(info);
    return lock;
}

FileLock::FileLock(FileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      heldElsewhere_(other.heldElsewhere_),
      error_(other.error_),
      identity_(std::exchange(other.identity_, std::nullopt)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this == &other) return *this;
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    heldElsewhere_ = other.heldElsewhere_;
    error_ = other.error_;
    identity_ = std::exchange(other.identity_, std::nullopt);
    return *this;
}

FileLock::~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileLock::isFree(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0) return false;
    FileLock probe;
    const bool free = probe.lock(descriptor);
    ::close(descriptor);  // releases the lock taken for the look
    return free;
}

std::optional<int32_t> FileLock::holderPID(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    const auto table = fs::readRegularFile(locksTable, locksTableMaxBytes);
    if (!table) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF"; a waiter's
    // line reads "1: -> FLOCK ..." and names no holder.
    std::istringstream lines(*table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, where;
        if (!(fields >> number >> kind >> advisory >> access >> pid >> where)) continue;
        if (kind != "FLOCK" || access != "WRITE") continue;
        const auto first = where.find(':');
        const auto second = where.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string_view text(where);
        const auto major = parseNumber<unsigned>(text.substr(0, first), 16);
        const auto minor = parseNumber<unsigned>(text.substr(first + 1, second - first - 1), 16);
        const auto inode = parseNumber<uint64_t>(text.substr(second + 1), 10);
        if (!major || !minor || !inode) continue;
        if (*major != ::major(info.st_dev) || *minor != ::minor(info.st_dev) ||
            *inode != static_cast<uint64_t>(info.st_ino)) {
            continue;
        }
        if (const auto holder = parseNumber<int32_t>(pid, 10); holder && *holder > 0) return holder;
    }
    return std::nullopt;
}

}  // namespace quarn
