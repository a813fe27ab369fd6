#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "platform/FileSystem.h"

namespace quarn {
namespace {

// A PID and a line break at most; anything longer is not a holder's note.
constexpr uint64_t lockContentMaxBytes = 64;

}  // namespace

FileLock FileLock::tryAcquire(const std::filesystem::path& file) {
    FileLock lock;
    // Close-on-exec: a program the holder runs must not keep the lock alive.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (descriptor < 0) {
        lock.error_ = errno;
        return lock;
    }
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        lock.error_ = errno;
        lock.heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(descriptor);
        return lock;
    }
    lock.descriptor_ = descriptor;
    return lock;
}

FileLock::FileLock(FileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      heldElsewhere_(other.heldElsewhere_),
      error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this == &other) return *this;
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    heldElsewhere_ = other.heldElsewhere_;
    error_ = other.error_;
    return *this;
}

FileLock::~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileLock::write(std::string_view text) const {
    if (descriptor_ < 0 || ::ftruncate(descriptor_, 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written =
            ::pwrite(descriptor_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> FileLock::read(const std::filesystem::path& file) {
    return fs::readRegularFile(file, lockContentMaxBytes);
}

}  // namespace quarn
