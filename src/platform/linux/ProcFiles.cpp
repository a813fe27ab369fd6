#include "platform/linux/ProcFiles.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace quarn::proc {
namespace {

constexpr std::size_t firstCapacity = 4096;
// No /proc text this layer reads comes near this; a larger one is refused
// rather than held in memory.
constexpr std::size_t largestFile = 64u << 20;

}  // namespace

bool readAll(int fd, ReadBuffer& buffer, bool fromStart);

bool readFileAt(int folder, const char* path, ReadBuffer& buffer) {
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = readAll(fd, buffer, false);
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool readOpenFile(int fd, ReadBuffer& buffer) { return readAll(fd, buffer, true); }

bool readAll(int fd, ReadBuffer& buffer, bool fromStart) {
    if (buffer.capacity_ == 0) {
        buffer.data_ = std::make_unique<char[]>(firstCapacity);
        buffer.capacity_ = firstCapacity;
    }
    buffer.size_ = 0;
    while (true) {
        if (buffer.size_ == buffer.capacity_) {
            if (buffer.capacity_ >= largestFile) return false;
            auto larger = std::make_unique<char[]>(buffer.capacity_ * 2);
            std::copy(buffer.data_.get(), buffer.data_.get() + buffer.size_, larger.get());
            buffer.data_ = std::move(larger);
            buffer.capacity_ *= 2;
        }
        const std::size_t room = buffer.capacity_ - buffer.size_;
        char* const into = buffer.data_.get() + buffer.size_;
        const ssize_t got = fromStart ? ::pread(fd, into, room, static_cast<off_t>(buffer.size_)) : ::read(fd, into, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        buffer.size_ += static_cast<std::size_t>(got);
        // The kernel hands out a /proc text file whole when the room allows,
        // so a read that leaves room over is the end: no second call to learn it.
        if (static_cast<std::size_t>(got) < room) return true;
    }
}

std::optional<std::string> readFile(const std::string& path) {
    thread_local ReadBuffer buffer;
    if (!readFileAt(AT_FDCWD, path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer.view());
}

std::optional<std::string> readLinkAt(int folder, const char* path) {
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlinkat(folder, path, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

int currentFolder() { return AT_FDCWD; }

}  // namespace quarn::proc
