// The collector agent's tick loop: every interval it samples all processes,
// attributes them, samples the machine and writes the result to the history
// database in one transaction; it records how long each step took, runs the
// store's maintenance at most every 600 s, takes the software inventory at
// most once a day (tried at most hourly), and logs one timing line per tick.
// It is the one writer of its database: it holds the database file's lock
// while it runs (see Store::Role). While the collector of the default
// database runs, agent.pid in the support folder names its process, which
// is how the app tells that the collector is running; a collector of any
// other database leaves agent.pid alone.
//
// run() and everything it calls stay on one thread; only stop() may come
// from another.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "kit/attribution/AttributionEngine.h"
#include "kit/sampling/ProcessSampler.h"
#include "kit/sampling/SystemSampler.h"
#include "kit/snapshot/SoftwareSnapshotter.h"
#include "kit/store/Store.h"
#include "platform/BootClock.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "platform/HeapMemory.h"
#include "platform/Identity.h"
#include "platform/MachineStatistics.h"
#include "platform/ProcessSource.h"
#include "platform/SignalSender.h"

namespace quarn {

class Collector {
public:
    struct Options {
        double interval = 60;               // seconds from the start of one tick to the start of the next
        std::filesystem::path databasePath; // the history database
        bool verbose = false;               // adds a process summary line to the log at most every 240 s

        Options() = default;
        Options(double seconds, std::filesystem::path database)
            : interval(seconds), databasePath(std::move(database)) {}
    };

    // What the collector reads the machine through. Each member starts as
    // the real one; tests replace them. The programs run for ps and top are
    // fixed by the build; only a test hands other ones in.
    struct Environment {
        const Clock* clock = &Clock::system();
        // Tells the store's retention time that passed from a clock that was set.
        const BootClock* boot = &BootClock::system();
        Folders folders = Folders::current();
        const Identity* identity = &Identity::system();
        const ProcessSource* processes = &ProcessSource::system();
        const MachineStatistics* machine = &MachineStatistics::system();
        const CommandRunner* runner = &CommandRunner::system();
        const HeapMemory* heap = &HeapMemory::system();
        std::string psProgram = build::psPath;
        std::string topProgram = build::topPath;
        std::string launchctlProgram = build::launchctlPath;
    };

    // Processes below this memory are left out of the deep attribution pass.
    static constexpr int64_t deepMinimumMemory = 536'870'912;
    // A process is sampled when it uses this much memory or CPU.
    static constexpr int64_t keepMinimumMemory = 33'554'432;
    static constexpr double keepMinimumCPU = 1.0;
    // Seconds between maintenance runs, snapshot attempts and summary lines.
    static constexpr double maintenancePeriod = 600;
    static constexpr double snapshotPeriod = 3600;
    static constexpr double summaryPeriod = 240;
    // The warm-up sample comes this long before the first tick, so the
    // first tick's CPU figures cover a real interval.
    static constexpr double warmUpSeconds = 2;
    // The wait between ticks looks for a stop this often, and lasts at least minimumWait.
    static constexpr double waitStep = 0.5;
    static constexpr double minimumWait = 1;
    // Whole-tick and CPU timings kept for the medians.
    static constexpr std::size_t historyLimit = 20;
    // A tick with fewer than half the processes of the largest tick since
    // the last release, and at least burstMargin fewer, follows a burst.
    static constexpr std::size_t burstMargin = 256;
    // At most this many software changes of one snapshot become events.
    static constexpr std::size_t maxChangeEvents = 20;
    static constexpr const char* pidFileName = "agent.pid";

    // The database can no longer be written by this collector: another file
    // took its place that cannot be opened (not a database, a newer
    // schema), another collector has it, or a newer program raised its
    // schema version in place. The run ends without another write.
    class CannotContinue : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Opens the database as its collector (moving the earlier product's data
    // and creating the support folders first; see Store::Role). Throws the
    // store's error when it cannot be opened, and a std::runtime_error
    // "another collector (pid N) is using <path>" when another collector
    // holds the database's lock; no collector exists then.
    explicit Collector(Options options);
    Collector(Options options, Environment environment);
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Runs the loop on the calling thread until stop(), then records the stop
    // and removes the PID file when it still names this process. Throws
    // std::filesystem::filesystem_error when the PID file cannot be written,
    // before anything else happens, and CannotContinue (after removing the
    // PID file, recording nothing) when the database can no longer be written.
    void run();
    // Ends the loop once the current tick is over (within half a second
    // while waiting). Safe from any thread, also before run().
    void stop();

    // The PID of the running collector of the default database: the number
    // in agent.pid when that process is a QuarnAgent that holds the
    // database's lock. Absent for a missing or malformed file, for 0 and
    // negative numbers (which name process groups), for a PID that is gone,
    // and for one that another program (or another user's) took over after
    // the collector ended without removing the file.
    static std::optional<int32_t> runningPID(const Folders& folders = Folders::current(),
                                             const ProcessSource& processes = ProcessSource::system());
    // The program name a collector runs under.
    static constexpr const char* programName = "QuarnAgent";
    // How the agent's log lines about its start and its end begin: the
    // installer reads the collector's own reason from them.
    static constexpr const char* startedMessage = "Collector started pid=";
    static constexpr const char* startFailedMessage = "Collector failed to start: ";
    static constexpr const char* stoppedMessage = "Collector stopped: ";

    const Options& options() const { return options_; }
    // The collector's own connection, for measurements of what a tick writes.
    Store& store() { return store_; }

private:
    // Milliseconds of each step of one tick, measured on the monotonic clock.
    class TickTimer;

    // agent.pid belongs to the default database: written when this is its
    // collector (by the file's identity, so any name of it counts).
    bool keepsTheDefaultDatabase() const;
    void writePIDFile() const;
    void removePIDFile() const;
    void waitUntil(double deadline) const;
    // Opens the database again when it changed under the store (deleted,
    // replaced, overwritten in place, its log deleted) and takes agent.pid
    // again; throws CannotContinue when that fails or when a newer program
    // raised the schema version in place, and a std::runtime_error (writing
    // nothing, trying again at the next tick) when the log of a file
    // overwritten in place cannot be set aside, or the file cannot be opened
    // again after a doubt.
    void keepDatabase();
    // Opens the file again after the store's check could not tell what
    // happened to it; a failure is thrown as an error of the tick alone.
    void reopenAfterDoubt();
    // The ERROR line of a file overwritten in place, naming where its log went.
    void tellOverwritten(Store::Change change) const;
    void tick(int64_t t);
    // CPU time of this process and of the programs it ran, nanoseconds.
    uint64_t cpuNanoseconds() const;
    void maintainIfDue(int64_t t, TickTimer& timer);
    void takeDailySnapshotIfNeeded(int64_t t) noexcept;
    void logSummaryIfDue(const std::vector<EnrichedProcess>& processes, int64_t rows, const MachineSample& machine);
    // After a burst of processes, gives back the memory it took: the
    // samplers and the store shrink what they sized for it as they go; the
    // database's page cache and the allocator keep it until asked.
    void releaseAfterBurst(std::size_t processes);
    // True when more than `period` seconds of uptime have passed since
    // `last` (or it was never set); `last` is then set to now.
    bool restartIfElapsed(std::optional<double>& last, double period) const;
    double uptimeSeconds() const;
    std::filesystem::path pidFile() const;

    Options options_;
    Environment environment_;
    const Clock& clock_;
    ProcessSampler processSampler_;
    SystemSampler systemSampler_;
    AttributionEngine engine_;
    SoftwareSnapshotter snapshotter_;
    Store store_;
    std::atomic<bool> stopped_{false};
    // Uptime seconds of the last attempt; absent until the first, so the
    // first tick maintains and tries a snapshot. Uptime, not wall-clock time,
    // so setting the clock never holds these back or brings them forward.
    std::optional<double> lastMaintenance_;
    std::optional<double> lastSnapshotAttempt_;
    std::optional<double> lastSummary_;
    std::vector<double> tickHistory_;     // whole-tick milliseconds, newest last
    std::vector<double> tickCPUHistory_;  // CPU milliseconds per tick (own and children's), newest last
    std::size_t largestSinceRelease_ = 0;  // processes of the largest tick since the last release
};

}  // namespace quarn
