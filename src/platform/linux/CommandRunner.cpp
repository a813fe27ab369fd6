#include "platform/CommandRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileSystem.h"

extern char** environ;

namespace quarn {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Closes a descriptor once, however the function is left.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct Pipe {
    Descriptor read;
    Descriptor write;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read.fd = fds[0];
        write.fd = fds[1];
        return true;
    }
};

// The spawn attributes: signal mask emptied, every signal back to its
// default disposition, and a process group of its own so a time-out can
// end the child together with anything it started.
struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &empty);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

struct FileActions {
    posix_spawn_file_actions_t actions{};
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

int remainingMilliseconds(std::optional<SteadyClock::time_point> deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1'000'000));
}

// Reads what is ready on `fd` into `into`; false at end of file or error.
bool drain(int fd, std::string& into) {
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
            if (static_cast<size_t>(got) < sizeof buffer) return true;
            continue;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN;
    }
}

class SpawnRunner final : public CommandRunner {
public:
    CommandResult run(const CommandRequest& request) const override;
};

CommandResult SpawnRunner::run(const CommandRequest& request) const {
    CommandResult result;
    Pipe out;
    Pipe err;
    if (!out.open() || (!request.mergeOutput && request.captureError && !err.open())) {
        result.startError = fs::errorText(errno);
        return result;
    }

    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, out.write.fd, 1);
    if (request.mergeOutput) {
        posix_spawn_file_actions_adddup2(&files.actions, out.write.fd, 2);
    } else if (request.captureError) {
        posix_spawn_file_actions_adddup2(&files.actions, err.write.fd, 2);
    } else {
        posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    }

    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t child = -1;
    const int spawnError =
        posix_spawn(&child, request.program.c_str(), &files.actions, &attributes.attributes, argv.data(), environ);
    out.write.reset();
    err.write.reset();
    if (spawnError != 0) {
        result.startError = fs::errorText(spawnError);
        return result;
    }
    result.started = true;

    std::optional<SteadyClock::time_point> deadline;
    if (request.timeoutSeconds) {
        const double seconds = std::max(0.0, std::min(*request.timeoutSeconds, 1e7));
        deadline = SteadyClock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
    }

    fcntl(out.read.fd, F_SETFL, O_NONBLOCK);
    if (err.read.fd >= 0) fcntl(err.read.fd, F_SETFL, O_NONBLOCK);

    // Drain both pipes until they close, so a child with a lot to say never
    // blocks on a full pipe; a deadline ends the child (and its group).
    int stage = 0;  // 0 running, 1 sent SIGTERM, 2 sent SIGKILL
    while (out.read.fd >= 0 || err.read.fd >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (out.read.fd >= 0) fds[count++] = {out.read.fd, POLLIN, 0};
        if (err.read.fd >= 0) fds[count++] = {err.read.fd, POLLIN, 0};
        const int ready = ::poll(fds, count, remainingMilliseconds(deadline));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                const bool isOut = fds[i].fd == out.read.fd;
                if (!drain(fds[i].fd, isOut ? result.output : result.error)) {
                    (isOut ? out.read : err.read).reset();
                }
            }
            continue;
        }
        if (ready == 0 && deadline && SteadyClock::now() >= *deadline) {
            if (stage == 0) {
                result.timedOut = true;
                ::kill(-child, SIGTERM);
                ::kill(child, SIGTERM);
                stage = 1;
                const double grace = std::max(0.0, std::min(request.killGraceSeconds, 60.0));
                deadline = SteadyClock::now() + std::chrono::microseconds(static_cast<long long>(grace * 1e6));
            } else if (stage == 1) {
                ::kill(-child, SIGKILL);
                ::kill(child, SIGKILL);
                stage = 2;
                deadline = SteadyClock::now() + std::chrono::milliseconds(500);
            } else {
                // Something outside the group still holds the pipes: stop reading.
                break;
            }
        }
    }
    out.read.reset();
    err.read.reset();

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.status = -1;
    }
    return result;
}

}  // namespace

const CommandRunner& CommandRunner::system() {
    static const SpawnRunner runner;
    return runner;
}

}  // namespace quarn
