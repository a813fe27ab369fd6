// Helpers for the process-control tests: real child processes that only
// these tests started, signal senders that reach nothing else, and a fake
// launchctl.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SignalSender.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

// A child running `/bin/sh -c script`, started by this test. Its standard
// output is a pipe the test can read lines from (to wait until the script
// is ready). The destructor kills and reaps a child that is still there.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& script);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int32_t pid() const { return pid_; }
    // The next line the script writes ("" at end of output).
    std::string readLine();

    // Reaps the child if it has ended; true once reaped.
    bool tryReap();
    // Waits for the child to end and reaps it; the signal that ended it, 0 for an exit.
    int waitForEnd();
    // Waits for the child to end but leaves it unreaped: a zombie until
    // waitForEnd() or the destructor reaps it.
    void waitExited();
    // Waits until the child has stopped (SIGSTOP) or continued (SIGCONT).
    bool waitStopped();
    bool waitContinued();
    bool reaped() const { return reaped_; }

private:
    int32_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    int endSignal_ = 0;
};

// Sends real signals only to children these tests started. A signal that
// ends the child (SIGKILL, and SIGTERM for a child that does not ignore it)
// is followed by reaping the child before send() returns, so what the
// controller sees next never depends on how fast the machine is; with
// `reaps` false the child is only waited for and stays a zombie, as a
// process whose parent has not reaped it yet. Every other PID is only
// recorded and answers "no such process".
class ChildSignalSender final : public SignalSender {
public:
    void allow(ChildProcess& child, bool endsOnSigterm = true, bool reaps = true) {
        std::lock_guard lock(mutex_);
        children_[child.pid()] = {&child, endsOnSigterm, reaps};
    }
    int send(int32_t pid, ProcessSignal signal) const override;
    std::vector<std::pair<int32_t, ProcessSignal>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // The signals sent to one PID other than probes.
    std::vector<ProcessSignal> actionsSentTo(int32_t pid) const;

private:
    struct Child {
        ChildProcess* process = nullptr;
        bool endsOnSigterm = true;
        bool reaps = true;
    };
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int32_t, ProcessSignal>> sent_;
    std::map<int32_t, Child> children_;
};

// Signals to pretend processes, which end as scripted. Nothing is sent to
// any real process.
class ScriptedSignalSender final : public SignalSender {
public:
    struct Target {
        // Probes that still find the process alive after its SIGTERM before
        // it ends; absent: it ignores SIGTERM.
        std::optional<int> aliveProbesAfterTerm = 0;
        bool endsOnKill = true;
        std::map<ProcessSignal, int> errors;  // signals that fail, with their error number

        static Target endsOnTerm(int aliveProbes = 0) {
            Target target;
            target.aliveProbesAfterTerm = aliveProbes;
            return target;
        }
        static Target ignoresTerm() {
            Target target;
            target.aliveProbesAfterTerm.reset();
            return target;
        }
        static Target survivesKill() {
            Target target = ignoresTerm();
            target.endsOnKill = false;
            return target;
        }
        Target failing(ProcessSignal signal, int error) const {
            Target target = *this;
            target.errors[signal] = error;
            return target;
        }
    };

    void add(int32_t pid, Target target) {
        std::lock_guard lock(mutex_);
        targets_[pid] = State{target, false, false, 0};
    }
    // Called after every successful send (for example to hand a PID on).
    void onSend(std::function<void(int32_t, ProcessSignal)> hook) { hook_ = std::move(hook); }

    int send(int32_t pid, ProcessSignal signal) const override;
    std::vector<std::pair<int32_t, ProcessSignal>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    struct State {
        Target target;
        bool terminated = false;  // SIGTERM received
        bool ended = false;
        int probesSinceTerm = 0;
    };
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int32_t, ProcessSignal>> sent_;
    mutable std::map<int32_t, State> targets_;
    std::function<void(int32_t, ProcessSignal)> hook_;
};

// A launchctl stand-in: a script that appends its arguments as one line to
// a calls file, then answers from `scenario` (shell `case "$*"` branches;
// anything unmatched exits 0 without output). The script can keep state
// in files below folder().
class FakeLaunchctl {
public:
    FakeLaunchctl(const TempDir& dir, const std::string& scenario);
    const std::filesystem::path& program() const { return program_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::vector<std::string> calls() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path program_;
    std::filesystem::path callsFile_;
};

}  // namespace quarn::test
