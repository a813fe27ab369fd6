/*
 * Spawns real shell children and stands in for signal delivery and launchctl so control code can
 * be tested. ChildProcess runs /bin/sh -c with stdin from /dev/null and stdout piped back to the
 * test, reads that output line by line, and records how the child ended through waitpid or waitid.
 * ChildSignalSender logs every request and forwards it to the system sender only for registered
 * children that are still unreaped. ScriptedSignalSender answers from per-pid scripted state and
 * can call a hook. FakeLaunchctl writes a script that logs each call and dispatches on its
 * arguments.
 */
#include "control/ControlTestSupport.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quarn::test {

ChildProcess::ChildProcess(const std::string& script) {
    int fds[2];
    // Both ends close on exec, but dup2 onto descriptor 1 clears that flag, so the child keeps
    // only the write end as its stdout.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, fds[1], 1);
    // Children start with default dispositions whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t child = -1;
    const int error = posix_spawn(&child, "/bin/sh", &files, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start /bin/sh");
    }
    pid_ = child;
    out_ = fds[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitForEnd();
    }
    if (out_ >= 0) ::close(out_);
}

std::string ChildProcess::readLine() {
    std::string line;
    char c = 0;
    while (true) {
        const ssize_t got = ::read(out_, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // At end of output or on a read error, any partial line is returned, so an empty result
        // means either an empty line or no more output.
        if (got <= 0 || c == '\n') return line;
        line += c;
    }
}

bool ChildProcess::tryReap() {
    if (reaped_) return true;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, which reports false here.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    // A normal exit gives 0; a child killed by SIGKILL gives 9.
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

int ChildProcess::waitForEnd() {
    while (!reaped_) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, 0);
        if (got < 0 && errno == EINTR) continue;
        reaped_ = true;
        // On a non-EINTR failure such as ECHILD, reaped_ is still set so the loop ends, and
        // endSignal_ keeps its earlier value.
        if (got == pid_) endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return endSignal_;
}

void ChildProcess::waitExited() {
    if (reaped_) return;
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so tryReap or waitForEnd can still collect its status
    // later and the pid cannot be reused meanwhile.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

namespace {
// The next state change of `pid` that waitpid reports with `options`.
int nextStatus(int32_t pid, int options) {
    int status = 0;
    while (true) {
        const pid_t got = ::waitpid(pid, &status, options);
        if (got < 0 && errno == EINTR) continue;
        // A failed wait yields 0, and both WIFSTOPPED(0) and WIFCONTINUED(0) are false, so the
        // wait methods then return false.
        return got == pid ? status : 0;
    }
}
}  // namespace

bool ChildProcess::waitStopped() { return WIFSTOPPED(nextStatus(pid_, WUNTRACED)); }

bool ChildProcess::waitContinued() { return WIFCONTINUED(nextStatus(pid_, WCONTINUED)); }

int ChildSignalSender::send(int32_t pid, ProcessSignal signal) const {
    Child child;
    {
        std::lock_guard lock(mutex_);
        sent_.emplace_back(pid, signal);
        // The entry is copied under the lock and signalled outside it, so the blocking waits below
        // never hold the mutex.
        if (auto it = children_.find(pid); it != children_.end()) child = it->second;
    }
    // Unknown or already reaped children get ESRCH without any real signal, so a reused pid is
    // never hit.
    if (child.process == nullptr || child.process->reaped()) return ESRCH;
    const int error = SignalSender::system().send(pid, signal);
    const bool ends = signal == ProcessSignal::kill || (signal == ProcessSignal::terminate && child.endsOnSigterm);
    if (error == 0 && ends) {
        if (child.reaps) {
            child.process->waitForEnd();
        } else {
            // Waits without reaping so the test can still collect the status itself.
            child.process->waitExited();
        }
    }
    return error;
}

std::vector<ProcessSignal> ChildSignalSender::actionsSentTo(int32_t pid) const {
    std::vector<ProcessSignal> actions;
    for (const auto& [to, signal] : sent()) {
        if (to == pid && signal != ProcessSignal::probe) actions.push_back(signal);
    }
    return actions;
}

int ScriptedSignalSender::send(int32_t pid, ProcessSignal signal) const {
    int answer = 0;
    {
        std::lock_guard lock(mutex_);
        sent_.emplace_back(pid, signal);
        auto it = targets_.find(pid);
        if (it == targets_.end()) return ESRCH;
        State& state = it->second;
        // A scripted error wins even after the target ended, and the hook is not called.
        if (auto error = state.target.errors.find(signal); error != state.target.errors.end()) return error->second;
        if (state.ended) return ESRCH;
        switch (signal) {
            case ProcessSignal::terminate:
                state.terminated = true;
                break;
            case ProcessSignal::kill:
                state.ended = state.target.endsOnKill;
                break;
            case ProcessSignal::probe: {
                const auto& alive = state.target.aliveProbesAfterTerm;
                // With aliveProbesAfterTerm set to 2, the first two probes after terminate return
                // 0 and the third ends the target with ESRCH; the counter only advances once
                // terminate was seen.
                if (state.terminated && alive && state.probesSinceTerm++ >= *alive) {
                    state.ended = true;
                    answer = ESRCH;
                }
                break;
            }
            default:
                break;
        }
    }
    // The hook runs outside the lock and only for signals answered with 0.
    if (answer == 0 && hook_) hook_(pid, signal);
    return answer;
}

FakeLaunchctl::FakeLaunchctl(const TempDir& dir, const std::string& scenario)
    : folder_(dir / "launchctl"), program_(folder_ / "launchctl"), callsFile_(folder_ / "calls") {
    std::filesystem::create_directories(folder_);
    // The script changes into its folder so the relative calls file lands there, and it exits 99
    // if that fails; unmatched calls exit 0.
    writeScript(program_, "cd '" + folder_.string() + "' || exit 99\n" +
                              "printf '%s\\n' \"$*\" >> calls\n"
                              "case \"$*\" in\n" +
                              scenario + "\nesac\nexit 0\n");
}

std::vector<std::string> FakeLaunchctl::calls() const {
    std::vector<std::string> lines;
    std::string all = readFile(callsFile_);
    size_t start = 0;
    // A trailing newline adds no empty entry: "a\nb\n" gives "a" and "b".
    while (start < all.size()) {
        const size_t end = all.find('\n', start);
        lines.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace quarn::test
