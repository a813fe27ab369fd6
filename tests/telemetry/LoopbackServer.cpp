/*
 * Runs a small HTTP server on the IPv4 loopback address at a port the kernel chooses, serving one
 * connection at a time on a background thread. The constructor binds, listens, reads back the port
 * and opens a wake pipe before it starts the thread. The destructor writes one byte into that
 * pipe; since the byte is never read, every later wait in serve and handle returns false, so the
 * thread leaves any loop and can be joined before the descriptors are closed. Each request is read
 * up to its Content-Length, stored under the mutex for requests() to copy, then answered with the
 * fixed status or held silently open.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/TextUtil.h"

namespace quarn::test {
namespace {

// Waits until `fd` is readable or `wake` is signalled; false on wake-up.
bool waitReadable(int fd, int wake) {
    // Polls the socket and the pipe's read end together with no timeout.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 2, -1);
        // A failed poll, such as one interrupted by a signal, is retried.
        if (ready < 0) continue;
        // The wake pipe is checked first, so a pending stop wins even when data is waiting as
        // well.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

}  // namespace

LoopbackServer::LoopbackServer(Answer answer, int status, std::string location)
    : answer_(answer), status_(status), location_(std::move(location)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads it back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Any failing step throws before the thread exists.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot start the loopback server");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once the listener, the wake pipe and the port are all set.
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    const char stop = 1;
    // The byte stays in the pipe for good, which keeps every wait on the thread returning false
    // until it exits.
    [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Returns a copy under the lock, so tests can read while the server thread appends.
std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::serve() {
    // Ends only when the wake pipe is signalled; a failed accept is skipped.
    while (waitReadable(listener_, wake_[0])) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        ::close(connection);
    }
}

void LoopbackServer::handle(int connection) {
    std::string data;
    char buffer[65536];
    size_t headerEnd = std::string::npos;
    size_t bodyLength = 0;
    ReceivedRequest request;
    // Reads until the blank line is found and the data holds the headers, the four-byte separator
    // and the body. With the blank line at offset 100 and Content-Length 9, that is 113 bytes.
    while (headerEnd == std::string::npos || data.size() < headerEnd + 4 + bodyLength) {
        if (!waitReadable(connection, wake_[0])) return;
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        // A closed or failed connection is dropped without recording the request.
        if (got <= 0) return;
        data.append(buffer, static_cast<size_t>(got));
        // Headers are parsed only once, on the read that first completes them.
        if (headerEnd != std::string::npos || (headerEnd = data.find("\r\n\r\n")) == std::string::npos) continue;

        // Lines are split on '\n' only; the trims strip the trailing '\r'.
        const auto lines = text::split(std::string_view(data).substr(0, headerEnd), '\n');
        const auto requestLine = text::split(text::trim(lines.front()), ' ');
        request.method = std::string(requestLine.at(0));
        request.path = std::string(requestLine.at(1));
        for (size_t i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].find(':');
            if (colon == std::string_view::npos) continue;
            // Names are lowercased and trimmed; a repeated header keeps its last value.
            const std::string name = text::lowercased(text::trim(lines[i].substr(0, colon)));
            request.headers[name] = std::string(text::trim(lines[i].substr(colon + 1)));
        }
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
            // A Content-Length that does not parse counts as no body.
            bodyLength = static_cast<size_t>(text::parseInt64(it->second).value_or(0));
        }
    }
    // Bytes beyond the declared length are ignored.
    request.body = data.substr(headerEnd + 4, bodyLength);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    if (answer_ == Answer::silence) {
        // Hold the connection until the client gives up and closes it.
        while (waitReadable(connection, wake_[0]) && ::read(connection, buffer, sizeof buffer) > 0) {
        }
        return;
    }
    // The body "ok" matches Content-Length 2, and Connection: close matches the connection being
    // closed after one exchange.
    std::string reply = "HTTP/1.1 " + std::to_string(status_) + " Answer\r\nContent-Length: 2\r\nConnection: close\r\n";
    if (!location_.empty()) reply += "Location: " + location_ + "\r\n";
    reply += "\r\nok";
    [[maybe_unused]] const auto written = ::write(connection, reply.data(), reply.size());
}

}  // namespace quarn::test
