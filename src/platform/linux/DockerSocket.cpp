#include "platform/DockerSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace quarn::docker_socket
