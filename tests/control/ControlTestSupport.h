// Helpers for the process-control tests: real child processes that only
// these tests started, a signal sender that reaches nothing else, a clock
// that lets children run between polls, and a fake launchctl.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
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

// Sends real signals only to children these tests started, reaping a child
// that has ended before answering a probe (an unreaped zombie still answers
// signal 0). Every other PID is only recorded and answers "no such process".
class ChildSignalSender final : public SignalSender {
public:
    void allow(ChildProcess& child) {
        std::lock_guard lock(mutex_);
        children_[child.pid()] = &child;
    }
    int send(int32_t pid, ProcessSignal signal) const override;
    std::vector<std::pair<int32_t, ProcessSignal>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // The signals sent to one PID other than probes.
    std::vector<ProcessSignal> actionsSentTo(int32_t pid) const;

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int32_t, ProcessSignal>> sent_;
    std::map<int32_t, ChildProcess*> children_;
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

// A fake clock whose sleep also yields a few real milliseconds, so a real
// child has time to end between two polls while the test waits far less
// than the clock says.
class YieldingClock final : public Clock {
public:
    uint64_t uptimeNanoseconds() const override { return uptime_.load(); }
    double now() const override { return 1'700'000'000.0 + static_cast<double>(uptime_.load()) / 1e9; }
    void sleep(double seconds) const override {
        sleeps_.fetch_add(1);
        if (seconds > 0) uptime_.fetch_add(static_cast<uint64_t>(seconds * 1e9));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int sleepCount() const { return sleeps_.load(); }
    double elapsed() const { return static_cast<double>(uptime_.load() - start) / 1e9; }

private:
    static constexpr uint64_t start = 1'000'000'000'000ull;
    mutable std::atomic<uint64_t> uptime_{start};
    mutable std::atomic<int> sleeps_{0};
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
