// The real QuarnAgent started by a test, with its home and data folders in
// a temporary tree and its standard output and error in files. The test owns it: it
// signals only this process, and the destructor kills (SIGKILL) and reaps
// it when it still runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "testlib/TestSupport.h"

extern char** environ;

namespace quarn::test {

// Polls `done` every 20 ms until it holds or `seconds` have passed.
template <typename Condition>
bool eventually(Condition done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class AgentProcess {
public:
    struct Exit {
        bool exited = false;  // ended by itself (else by a signal)
        int status = -1;      // exit status when it exited
        int signal = 0;       // the signal that ended it otherwise
    };

    // Starts QuarnAgent with `arguments` and HOME and the XDG folders below
    // `base` (so Folders::under(base) names its files). With
    // How the stop signals (SIGTERM, SIGINT) stand when the agent starts.
    enum class StopSignals {
        defaults,  // default handling, unblocked
        blocked,   // blocked, as if a stop were sent before the agent's first instruction
        ignored,   // ignored, as a shell starts background programs (SIGINT at least)
    };

    // `StopSignals::blocked` starts it with SIGTERM and SIGINT blocked, as if
    // a stop were sent before its first instruction. `extraEnvironment`
    // ("NAME=value" entries) is added to its environment.
    AgentProcess(const std::filesystem::path& base, const std::vector<std::string>& arguments,
                 StopSignals stopSignals = StopSignals::defaults,
                 const std::vector<std::string>& extraEnvironment = {})
        : folders_(Folders::under(base)), outputFile_(base / "stdout.txt"), errorFile_(base / "stderr.txt") {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=") ||
                text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("QUARN_VERBOSE=")) {
                continue;
            }
            environment.emplace_back(text);
        }
        environment.push_back("HOME=" + folders_.home.string());
        environment.push_back("XDG_DATA_HOME=" + folders_.applicationSupport.string());
        environment.push_back("XDG_CONFIG_HOME=" + folders_.config.string());
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::filesystem::create_directories(folders_.home);

        std::vector<std::string> argv = {QUARN_AGENT_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& argument : argv) args.push_back(argument.data());
        args.push_back(nullptr);
        std::vector<char*> env;
        for (auto& entry : environment) env.push_back(entry.data());
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t mask;
        sigemptyset(&mask);
        if (stopSignals == StopSignals::blocked) {
            sigaddset(&mask, SIGTERM);
            sigaddset(&mask, SIGINT);
        }
        sigset_t all;
        sigfillset(&all);
        // An ignored signal stays ignored across exec when it is left out of
        // the set put back to default; this test process ignores the two for
        // the moment of the spawn only.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction oldTerm {};
        struct sigaction oldInt {};
        if (stopSignals == StopSignals::ignored) {
            sigdelset(&all, SIGTERM);
            sigdelset(&all, SIGINT);
            sigaction(SIGTERM, &ignore, &oldTerm);
            sigaction(SIGINT, &ignore, &oldInt);
        }
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int error = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), env.data());
        if (stopSignals == StopSignals::ignored) {
            sigaction(SIGTERM, &oldTerm, nullptr);
            sigaction(SIGINT, &oldInt, nullptr);
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) throw std::runtime_error(std::string("cannot start the agent: ") + std::strerror(error));
    }
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;
    ~AgentProcess() {
        if (!exit_) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
    }

    pid_t pid() const { return pid_; }
    const Folders& folders() const { return folders_; }

    // Sends `signal` to this agent while it has not been reaped.
    void send(int signal) {
        if (!exit_) ::kill(pid_, signal);
    }

    // How it ended; absent when it still runs after `seconds`.
    std::optional<Exit> waitForExit(double seconds = 30) {
        eventually([&] { return reap(false); }, seconds);
        return exit_;
    }
    bool running() { return !reap(false); }

    std::string standardOutput() const { return readFile(outputFile_); }
    std::string standardError() const { return readFile(errorFile_); }

    // True once the process has ended, without reaping it: until it is
    // reaped its PID cannot go to another process, so signals sent meanwhile
    // reach only this one (or nothing).
    bool endedButNotReaped() const {
        if (exit_) return true;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }

private:
    // True once the process has ended and been reaped.
    bool reap(bool block) {
        if (exit_) return true;
        int status = 0;
        pid_t done = -1;
        do {
            done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done != pid_) return false;
        Exit result;
        result.exited = WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        exit_ = result;
        return true;
    }

    Folders folders_;
    std::filesystem::path outputFile_;
    std::filesystem::path errorFile_;
    pid_t pid_ = -1;
    std::optional<Exit> exit_;
};

}  // namespace quarn::test
