// Catches the app's own crashes (fatal signals and uncaught C++ exceptions),
// leaves one JSON file per crash in <support>/Crashes, and at the next start
// hands the stored files to the telemetry client and deletes them.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quarn {

class TelemetryClient;

class CrashReporter {
public:
    // Runs one job off the calling thread (the app passes its utility pool).
    using Spawn = std::function<void(std::function<void()>)>;

    // The signals caught, in the order their handlers are installed.
    static constexpr int caughtSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGTRAP};

    explicit CrashReporter(std::filesystem::path dir);
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // The reporter writing to <support>/Crashes.
    static CrashReporter& shared();

    const std::filesystem::path& dir() const { return dir_; }

    // Installs the handlers once per process (later calls, from any
    // reporter, do nothing) and prepares the calling thread. Crash files
    // then go to this reporter's folder. Call it on the main thread.
    void install();
    // Whether the handlers are installed in this process.
    static bool installed();
    // Gives the calling thread its own signal stack, so a crash that comes
    // from running out of stack is still reported. Call it first in every
    // thread the app starts (and in pool jobs: repeated calls are cheap).
    static void prepareThread();

    // Writes one crash file now (not from a signal handler).
    void write(std::string_view signal, std::string_view message, std::string_view stack) const;

    // While install counts and crash reports are both on: every stored
    // "*.json" file is sent as one crash report and then deleted; a file
    // that cannot be read or is not a JSON object is deleted unsent. Other
    // files stay. Returns at once; the folder is read in one job and each
    // report is sent in its own job, both started through `spawn`.
    // `telemetry` must outlive the jobs.
    void uploadPending(const TelemetryClient& telemetry, const Spawn& spawn) const;

private:
    std::filesystem::path dir_;
};

}  // namespace quarn
