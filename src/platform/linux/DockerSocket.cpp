#include "platform/DockerSocket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/linux/EnvironmentVariable.h"

namespace quarn::docker_socket {

Settings Settings::fromEnvironment(const std::filesystem::path& home) {
    Settings settings;
    settings.host = environment::variable("DOCKER_HOST");
    settings.context = environment::variable("DOCKER_CONTEXT");
    const auto config = environment::variable("DOCKER_CONFIG");
    settings.configFolder = config && !config->empty() ? std::filesystem::path(*config) : home / ".docker";
    if (const auto runtime = environment::variable("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        settings.runtimeFolder = std::filesystem::path(*runtime);
    }
    settings.home = home;
    return settings;
}

bool accepts(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.empty()) return false;
    if (name.size() >= sizeof(address.sun_path)) return true;  // cannot be tried from here
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    // Never waits: a full queue answers at once (EAGAIN), and counts as an engine.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // no socket to try with: the command may still reach it
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    // Refused, missing, not a socket, not this user's to use: nothing the
    // command could reach either. Anything else may still be an engine.
    switch (error) {
        case ECONNREFUSED:
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case ENOTSOCK:
        case EPROTOTYPE:
        case ELOOP:
        case ENAMETOOLONG:
            return false;
        default:
            return true;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// One address to connect to, as the resolver gave it.
struct Target {
    int family = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

std::vector<Target> lookUp(const TcpAddress& address, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0) return {};
    std::vector<Target> targets;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Target target;
        target.family = at->ai_family;
        std::memcpy(&target.address, at->ai_addr, at->ai_addrlen);
        target.length = at->ai_addrlen;
        targets.push_back(target);
    }
    ::freeaddrinfo(found);
    return targets;
}

// A resolver's answer awaited until `deadline`; one that has not answered
// by then finishes on its own thread, and its answer is dropped.
struct Lookup {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::vector<Target>> targets;
};

// The addresses of `address`; absent when the resolver cannot be asked.
// An address given as one is read at once; a name is resolved on a thread
// of its own, so that a resolver that does not answer never holds the caller
// past the deadline (its name then has no address here).
std::optional<std::vector<Target>> resolve(const TcpAddress& address, Clock::time_point deadline) {
    if (auto literal = lookUp(address, AI_NUMERICHOST); !literal.empty()) return literal;
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, address] {
            auto targets = lookUp(address, 0);
            std::lock_guard lock(lookup->mutex);
            lookup->targets = std::move(targets);
            lookup->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->answered.wait_until(lock, deadline, [&] { return lookup->targets.has_value(); })) {
        return std::vector<Target>{};
    }
    return std::move(*lookup->targets);
}

// Whether `target` takes a connection before `deadline`; absent when no
// socket could be made to try it with.
std::optional<bool> connects(const Target& target, Clock::time_point deadline) {
    const int fd = ::socket(target.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd watched{fd, POLLOUT, 0};
        int ready = 0;
        do {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            ready = ::poll(&watched, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        connected = ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

}  // namespace

bool acceptsTcp(const TcpAddress& address, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    const auto targets = resolve(address, deadline);
    if (!targets) return true;  // no resolver to ask: the command may still reach it
    for (const Target& target : *targets) {
        const auto connected = connects(target, deadline);
        if (!connected || *connected) return true;
    }
    // Refused, unreachable, unknown, or no answer in time: a command run
    // would have reached no engine there within its own bound either.
    return false;
}

}  // namespace quarn::docker_socket
