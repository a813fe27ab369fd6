#include "platform/StandardError.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quarn::standard_error {
namespace {

// A pipe that polls writable has room for at least this much, so a write
// of this size never waits.
constexpr std::size_t chunkBytes = PIPE_BUF;

bool readyNow(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    int result = 0;
    do {
        result = ::poll(&entry, 1, 0);
    } while (result < 0 && errno == EINTR);
    return result == 1 && (entry.revents & POLLOUT) != 0 && (entry.revents & (POLLERR | POLLNVAL)) == 0;
}

}  // namespace

bool writeWithoutWaiting(std::string_view bytes) {
    const int fd = STDERR_FILENO;
    while (!bytes.empty()) {
        // A socket (a service manager's journal) takes a per-call flag.
        ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) {
            // A pipe, terminal or file: write only what it has room for now.
            if (!readyNow(fd)) return false;
            written = ::write(fd, bytes.data(), std::min(bytes.size(), chunkBytes));
        }
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace quarn::standard_error
