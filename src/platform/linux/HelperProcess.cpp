/*
 * Starts helpers by running this same program again with given arguments, joined to it by a Unix
 * socket pair that is the helper's standard input and output. The parent side sends and receives
 * with deadlines through non-blocking calls and poll; end() closes the socket, kills the helper
 * unless it already exited, reaps it, and adds its CPU time to a process-wide tally that also
 * lists running pids. The helper_side functions run inside the helper: begin ties it to the parent
 * and takes over the socket, the limits cap memory and CPU relative to what is already used, and
 * send and receive block until the whole buffer has moved.
 */
#include "platform/HelperProcess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcParsers.h"
#include "platform/linux/SpawnAttributes.h"

namespace quarn {
namespace {

constexpr const char* ownProgram = "/proc/self/exe";

// The helpers of this program: the CPU time of those reaped, and those running.
struct Tally {
    std::mutex mutex;
    HelperProcess::Usage usage;
};

Tally& tally() {
    static Tally* kept = new Tally;  // lives until the process ends, past every static destructor
    return *kept;
}

uint64_t nanoseconds(const timeval& time) {
    // 2 s and 500 µs give 2000500000 ns.
    return static_cast<uint64_t>(time.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(time.tv_usec) * 1000ULL;
}

// Milliseconds left before `deadline`, for poll: 0 once it has passed.
int millisecondsUntil(HelperProcess::Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // A deadline 2.5 s away gives 2500; the clamp keeps the value within poll's int, and waitFor
    // polls again when a clamped wait runs out early.
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

// Waits until `socket` is ready for `events` or the deadline passes.
bool waitFor(int socket, short events, HelperProcess::Deadline deadline) {
    for (;;) {
        pollfd ready{socket, events, 0};
        const int wait = millisecondsUntil(deadline);
        const int count = ::poll(&ready, 1, wait);
        if (count > 0) return true;
        if (count < 0 && errno == EINTR) continue;
        // A timeout with a zero wait means the deadline has passed; a timeout with time left
        // loops.
        if (count < 0 || wait == 0) return false;
    }
}

// The path the program was started from, for the helper's argv[0].
std::string programName() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink(ownProgram, error);
    // Falls back to the text "/proc/self/exe" when the link cannot be read.
    return error || path.empty() ? std::string(ownProgram) : path.string();
}

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const std::vector<std::string>& arguments, std::string* error) {
    const auto fail = [error](int number) -> std::unique_ptr<HelperProcess> {
        if (error != nullptr) *error = fs::errorText(number);
        return nullptr;
    };
    int ends[2];
    // Both ends are close-on-exec; the dup2 actions below give the child descriptors 0 and 1
    // without that flag, so only those copies of the child's end outlive the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(errno);

    // The socket as its standard input and output, /dev/null as its error,
    // and nothing else: descriptors this program left inheritable are closed.
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&files.actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);

    // argv[0] is the resolved path, while the program run is /proc/self/exe, the binary this
    // process is running.
    std::vector<std::string> words{programName()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = child_environment::variables();
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // In the caller's process group: it ends with the app, on a terminal's Ctrl-C too.
    const SpawnAttributes attributes(false);
    const int spawned = ::posix_spawn(&pid, ownProgram, &files.actions, &attributes.attributes, argv.data(), envp.data());
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        // posix_spawn returns its error number instead of setting errno.
        return fail(spawned);
    }
    {
        Tally& all = tally();
        std::lock_guard lock(all.mutex);
        // Listed as running until end() reaps it.
        all.usage.running.push_back(pid);
    }
    return std::unique_ptr<HelperProcess>(new HelperProcess(pid, ends[0]));
}

HelperProcess::~HelperProcess() { end(); }

bool HelperProcess::send(const void* data, size_t size, Deadline deadline) {
    const auto* bytes = static_cast<const char*>(data);
    // Once end() has run, ending_ stops the loop and any unsent bytes make the result false.
    while (size > 0 && !ending_) {
        // MSG_NOSIGNAL turns a closed helper into EPIPE instead of SIGPIPE; MSG_DONTWAIT sends a
        // full buffer to poll, bounded by the deadline.
        const ssize_t sent = ::send(socket_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN) return false;
        if (!waitFor(socket_, POLLOUT, deadline)) return false;
    }
    return size == 0;
}

bool HelperProcess::receive(void* data, size_t size, Deadline deadline) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0 && !ending_) {
        const ssize_t got = ::recv(socket_, bytes, size, MSG_DONTWAIT);
        if (got > 0) {
            bytes += got;
            size -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return false;  // its end
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;
        if (!waitFor(socket_, POLLIN, deadline)) return false;
    }
    return size == 0;
}

bool HelperProcess::idle() const {
    if (ending_) return false;
    // Idle only when nothing is readable and the helper has not hung up: pending bytes or a closed
    // peer both count as busy.
    pollfd ready{socket_, POLLIN | POLLRDHUP, 0};
    return ::poll(&ready, 1, 0) == 0;
}

HelperProcess::Ending HelperProcess::end() {
    if (ending_) return *ending_;
    ::close(socket_);
    siginfo_t info{};
    // WNOWAIT looks without reaping, so wait4 below still gets the status and resource use; with
    // WNOHANG a running helper leaves si_pid at 0.
    const bool before = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                        info.si_pid == pid_;
    // Until it is reaped the pid cannot be reused, so the kill reaches only this helper.
    if (!before) ::kill(pid_, SIGKILL);
    int status = 0;
    rusage used{};
    // Blocks until reaped, retrying after signals.
    while (::wait4(pid_, &status, 0, &used) < 0 && errno == EINTR) {
    }
    Ending ending;
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    if (WIFEXITED(status)) ending.status = WEXITSTATUS(status);
    // It may have ended by itself between the look and the kill.
    ending.byItself = before || ending.signal != SIGKILL;
    ending_ = ending;

    Tally& all = tally();
    std::lock_guard lock(all.mutex);
    // wait4 reports the reaped child's own user and system time.
    all.usage.endedCpuNanoseconds += nanoseconds(used.ru_utime) + nanoseconds(used.ru_stime);
    std::erase(all.usage.running, pid_);
    return ending;
}

HelperProcess::Usage HelperProcess::usage() {
    Tally& all = tally();
    std::lock_guard lock(all.mutex);
    return all.usage;
}

namespace helper_side {
namespace {

// VmData of /proc/self/status in bytes: what RLIMIT_DATA counts.
std::optional<uint64_t> dataBytes() {
    const auto text = proc::readFile("/proc/self/status");
    // VmData is given in KiB, hence the factor of 1024.
    const auto kib = text ? proc::parseStatus(*text).dataKiB : std::nullopt;
    if (!kib || *kib < 0) return std::nullopt;
    return static_cast<uint64_t>(*kib) * 1024;
}

}  // namespace

std::optional<int> begin(int32_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The starter may have gone before the line above: then nobody sends the signal.
    if (::getppid() != parent) return std::nullopt;
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    struct stat input {};
    if (::fstat(0, &input) != 0 || !S_ISSOCK(input.st_mode)) return std::nullopt;
    // Moves the socket to the lowest free descriptor from 3, close-on-exec; 0 and 1 then become
    // /dev/null, so stray use of the standard streams never touches the socket.
    const int socket = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (socket < 0 || null < 0) return std::nullopt;
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(null);
    return socket;
}

bool limitMemory(uint64_t headroom) {
    const auto now = dataBytes();
    if (!now) return false;
    // Soft and hard limits are both set: with VmData 40000 KiB (40960000 bytes) and 64 MiB
    // headroom the cap is 108068864 bytes, and an unprivileged process cannot raise a lowered hard
    // limit.
    const rlimit limit{*now + headroom, *now + headroom};
    return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

bool limitCpu(int seconds) {
    rusage used{};
    rlimit limit{};
    if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0) return false;
    const double spent = static_cast<double>(nanoseconds(used.ru_utime) + nanoseconds(used.ru_stime)) / 1e9;
    // With 2.7 s spent and seconds 5 the soft limit is 7 s, capped at the hard limit, which stays
    // as it was.
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(std::floor(spent) + seconds), limit.rlim_max);
    return ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

bool receive(int socket, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(socket, bytes, size, 0);
        if (got < 0 && errno == EINTR) continue;
        // recv returning 0 means the parent closed its end.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool send(int socket, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

}  // namespace helper_side
}  // namespace quarn
