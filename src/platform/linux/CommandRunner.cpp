#include "platform/CommandRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/linux/SpawnAttributes.h"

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

// Without a descriptor for the child's exit, how often the loop looks.
constexpr int exitPollMilliseconds = 20;
// After SIGKILL, how long pipes held outside the child's group are still read.
constexpr auto afterKillReading = std::chrono::milliseconds(500);
// After the child has exited, how long pipes that something it started still
// holds are read.
constexpr auto afterExitReading = std::chrono::milliseconds(500);

// The nearer of two poll waits in milliseconds, -1 meaning no limit.
int nearer(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// Whether the child has ended, learnt without reaping it: the zombie keeps
// its PID, and so its process group, from being reused while the runner
// may still signal the group.
class ChildWatch {
public:
    explicit ChildWatch(pid_t child) : child_(child) {
        descriptor_.fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    }
    // A descriptor that polls readable once the child has ended; -1 on kernels without one.
    int descriptor() const { return descriptor_.fd; }
    bool exited() const { return exited_; }
    void check() {
        if (exited_) return;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child_) {
            exited_ = true;
        }
    }

private:
    pid_t child_;
    Descriptor descriptor_;
    bool exited_ = false;
};

// The steps after a time-out; each returns when the next one is due.
class Escalation {
public:
    Escalation(pid_t child, double graceSeconds)
        : child_(child), grace_(std::chrono::microseconds(
                             static_cast<long long>(std::max(0.0, std::min(graceSeconds, 60.0)) * 1e6))) {}

    // Absent once there is nothing left to do but stop reading.
    std::optional<SteadyClock::time_point> next() {
        switch (stage_++) {
            case 0:
                signal(SIGTERM);
                return SteadyClock::now() + grace_;
            case 1:
                signal(SIGKILL);
                return SteadyClock::now() + afterKillReading;
            default: return std::nullopt;
        }
    }

private:
    // The whole group, and the child itself should it have left the group.
    void signal(int number) const {
        ::kill(-child_, number);
        ::kill(child_, number);
    }

    pid_t child_;
    SteadyClock::duration grace_;
    int stage_ = 0;
};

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

    // The environment this process was started with, not what it set for itself alone.
    std::vector<std::string> variables = child_environment::variables();
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // A process group of its own, so a time-out can end the child together with anything it started.
    SpawnAttributes attributes(true);
    pid_t child = -1;
    const int spawnError =
        posix_spawn(&child, request.program.c_str(), &files.actions, &attributes.attributes, argv.data(), envp.data());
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

    ChildWatch watch(child);
    Escalation escalation(child, request.killGraceSeconds);
    // When reading stops although the pipes are still open: once the child
    // has exited, whatever it left running gets a moment to finish writing,
    // not the whole deadline.
    std::optional<SteadyClock::time_point> readingEnds;
    // Drain both pipes until they close and the child has ended, so a child
    // with a lot to say never blocks on a full pipe. The deadline holds
    // whatever the child does: closing its output early, handing the pipes
    // to a grandchild or writing without pause.
    while (out.read.fd >= 0 || err.read.fd >= 0 || !watch.exited()) {
        if (watch.exited() && !readingEnds) readingEnds = SteadyClock::now() + afterExitReading;
        pollfd fds[3];
        nfds_t count = 0;
        if (out.read.fd >= 0) fds[count++] = {out.read.fd, POLLIN, 0};
        if (err.read.fd >= 0) fds[count++] = {err.read.fd, POLLIN, 0};
        const nfds_t watched = count;
        if (watch.descriptor() >= 0 && !watch.exited()) fds[count++] = {watch.descriptor(), POLLIN, 0};
        int wait = remainingMilliseconds(deadline);
        if (readingEnds) wait = nearer(wait, remainingMilliseconds(readingEnds));
        if (watch.descriptor() < 0 && !watch.exited()) wait = nearer(wait, exitPollMilliseconds);
        const int ready = ::poll(fds, count, wait);
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t i = 0; ready > 0 && i < watched; ++i) {
            if (fds[i].revents == 0) continue;
            const bool isOut = fds[i].fd == out.read.fd;
            if (!drain(fds[i].fd, isOut ? result.output : result.error)) (isOut ? out.read : err.read).reset();
        }
        watch.check();
        const auto now = SteadyClock::now();
        if (readingEnds && now >= *readingEnds) break;
        if (!deadline || now < *deadline) continue;
        // Past the deadline: SIGTERM to the child's group, a grace period,
        // SIGKILL, and at last stop reading from pipes that something outside
        // the group still holds.
        result.timedOut = true;
        const auto next = escalation.next();
        if (!next) break;
        deadline = *next;
    }
    out.read.reset();
    err.read.reset();
    // The child has ended but is not reaped yet, so its PID still names the
    // group it led: anything it started there and left behind ends with it.
    watch.check();
    if (watch.exited()) ::kill(-child, SIGKILL);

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
