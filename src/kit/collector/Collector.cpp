#include "kit/collector/Collector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "kit/analysis/Aggregator.h"
#include "kit/text/Fmt.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/TextUtil.h"
#include "kit/sampling/ToolOutput.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace {

// agent.pid holds one decimal number; anything larger is not ours.
constexpr uint64_t pidFileMaxBytes = 64;
// Groups named in the verbose summary line.
constexpr std::size_t summaryGroups = 3;

std::string oneDecimal(double value) { return fmt::format("{:.1f}", value); }

// The entry at count / 2 of the sorted list: the upper median for an even count.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void appendLimited(std::vector<double>& history, double value, std::size_t limit) {
    history.push_back(value);
    if (history.size() > limit) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(limit));
}

AttributionEngine::Sources attributionSources(const Collector::Environment& environment) {
    AttributionEngine::Sources sources;
    sources.folders = environment.folders;
    sources.runner = environment.runner;
    sources.launchctlPath = environment.launchctlProgram;
    sources.processes = environment.processes;
    sources.clock = environment.clock;
    sources.identity = environment.identity;
    return sources;
}

// "name detail" without blanks at either end (the detail may be absent).
std::string changePayload(const AppChange& change) {
    return std::string(text::trim(change.name + " " + change.detail.value_or("")));
}

}  // namespace

// Splits one tick into steps: each mark takes the milliseconds since the
// previous mark (the first since the tick's start) on the monotonic clock,
// keeps them under the mark's meta key for the tick's bookkeeping and for
// the log line. The bookkeeping (marks and the other meta keys of the tick)
// is written in one transaction when the timer goes away, also when the
// tick ends early with an error: one commit instead of one per key.
class Collector::TickTimer {
public:
    TickTimer(const Clock& clock, Store& store)
        : clock_(clock), store_(store), start_(clock.uptimeNanoseconds()), previous_(start_) {}
    ~TickTimer() { store_.setMeta(meta_); }
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    void mark(const char* key) {
        const uint64_t now = clock_.uptimeNanoseconds();
        const double ms = milliseconds(previous_, now);
        previous_ = now;
        set(key, oneDecimal(ms));
        marks_.emplace_back(key, ms);
    }

    // A meta key written with the tick's bookkeeping.
    void set(const char* key, std::string value) { meta_.emplace_back(key, std::move(value)); }
    // Nothing is written: the database is no longer the collector's.
    void discard() { meta_.clear(); }

    // The mark taken under `key` in this tick; 0 when it was not taken.
    double taken(std::string_view key) const {
        for (const auto& [name, ms] : marks_) {
            if (name == key) return ms;
        }
        return 0;
    }

    double sinceStart() const { return milliseconds(start_, clock_.uptimeNanoseconds()); }

private:
    static double milliseconds(uint64_t from, uint64_t to) {
        return to > from ? static_cast<double>(to - from) / 1e6 : 0;
    }

    const Clock& clock_;
    Store& store_;
    const uint64_t start_;
    uint64_t previous_;
    std::vector<std::pair<std::string_view, double>> marks_;
    std::vector<std::pair<std::string, std::string>> meta_;
};

Collector::Collector(Options options) : Collector(std::move(options), Environment()) {}

Collector::Collector(Options options, Environment environment)
    : options_(std::move(options)),
      environment_(std::move(environment)),
      clock_(*environment_.clock),
      processSampler_(*environment_.processes, *environment_.runner,
                      environment_.psProgram, environment_.topProgram),
      systemSampler_(*environment_.machine),
      engine_(attributionSources(environment_)),
      snapshotter_(environment_.folders),
      store_(options_.databasePath, Store::Role::collector, clock_, environment_.folders) {}

void Collector::run() {
    writePIDFile();
    store_.insertEvent(clock_.nowSeconds(), "agent_start", std::nullopt);

    // The first sample of a sampler has no CPU figures; this one is only
    // the baseline for the first tick.
    processSampler_.sample(clock_.uptimeNanoseconds());
    clock_.sleep(warmUpSeconds);

    while (!stopped_.load()) {
        const double start = uptimeSeconds();
        // The tick's own timestamp is the only wall-clock time the loop uses.
        const int64_t t = clock_.nowSeconds();
        try {
            tick(t);
        } catch (const CannotContinue&) {
            // Not the collector's file any more: nothing more is written to it.
            removePIDFile();
            throw;
        } catch (const std::exception& error) {
            Log::error(std::string("Sampling failed: ") + error.what());
        }
        const double elapsed = uptimeSeconds() - start;
        waitUntil(uptimeSeconds() + std::max(options_.interval - elapsed, minimumWait));
    }

    // A file that changed under the store since the last tick gets no line of ours.
    if (!store_.needsReopen()) store_.insertEvent(clock_.nowSeconds(), "agent_stop", std::nullopt);
    Log::info("Collector stopped");
    removePIDFile();
}

void Collector::stop() { stopped_.store(true); }

// Sleeps in steps of at most waitStep, so a stop is seen within one step,
// and the last step only as long as is left, so the wait ends on time.
void Collector::waitUntil(double deadline) const {
    while (!stopped_.load()) {
        const double left = deadline - uptimeSeconds();
        if (!(left > 0)) return;
        clock_.sleep(std::min(waitStep, left));
    }
}

void Collector::keepDatabase() {
    const std::string name = options_.databasePath.string();
    const Store::Change change = store_.change();
    switch (change) {
        case Store::Change::none:
        case Store::Change::rewritten:  // told once its log is set aside
            break;
        case Store::Change::moved:
        case Store::Change::closed:
            // Writing on would fill a file that nobody can read any more, and its
            // leftover log would spoil the next database made at the path.
            Log::error("The history database " + name + " was deleted or replaced; opening the file at that path again");
            break;
        case Store::Change::copiedOver:
            // rsync -t, say, which renames its copy over the file: the bytes
            // are the collector's, and so is the log beside them.
            Log::warn("The history database " + name +
                      " was replaced by a copy of the same bytes; opening it again with the collector's log");
            break;
        case Store::Change::logReplaced:
            Log::error("The write-ahead log of the history database " + name +
                       " was deleted or replaced; opening the database again");
            break;
        case Store::Change::uncertain:
            reopenAfterDoubt();
            break;
    }
    try {
        if (change != Store::Change::none && change != Store::Change::uncertain) {
            store_.reopen();
            // The data folder may have gone with the file.
            writePIDFile();
        }
        // A newer program that raised the schema version in place owns the file now.
        store_.refuseNewer();
    } catch (const Store::SetAsideFailed& error) {
        // Nothing is written to it, and the next tick tries again.
        throw std::runtime_error("The history database " + name +
                                 " was overwritten by another program, and the collector's write-ahead log, which "
                                 "belongs to the content that is gone, could not be set aside: " +
                                 error.what() + "; nothing is written to it until it can be");
    } catch (const std::exception& error) {
        tellOverwritten(change);
        throw CannotContinue(error.what());
    }
    tellOverwritten(change);
}

void Collector::reopenAfterDoubt() {
    const std::string name = options_.databasePath.string();
    // Another program started the log over, say: what the connection
    // cached of the file may no longer be what it holds.
    Log::debug("The collector cannot tell what happened to the history database " + name +
               " since it last looked; opening it again, with nothing folded");
    try {
        store_.reopen();
    } catch (const std::exception& error) {
        // Busy, say: nothing is written until it opens, and the next tick tries again.
        throw std::runtime_error("The history database " + name + " could not be opened again: " + error.what() +
                                 "; nothing is written until it can be");
    }
}

void Collector::tellOverwritten(Store::Change change) const {
    if (change != Store::Change::rewritten) return;
    // A backup copied over it, say: the collector's log belongs to the
    // content that is gone, and folding it in would corrupt the new one.
    Log::error(store_.overwrittenText() +
               (store_.logSetAside() ? "; opening the file again without it" : "; opening it again"));
}

uint64_t Collector::cpuNanoseconds() const {
    // The ps, top and launchctl runs are part of what a tick costs.
    return clock_.processCPUNanoseconds() + clock_.childrenCPUNanoseconds();
}

void Collector::tick(int64_t t) {
    Log::debug(fmt::format("Tick at {} begins", t));
    TickTimer timer(clock_, store_);
    const uint64_t cpuStart = cpuNanoseconds();

    const std::vector<ProcessSample> processes = processSampler_.sample(clock_.uptimeNanoseconds());
    timer.mark("tick_ms_sample");

    const std::vector<EnrichedProcess> enriched = engine_.deepEnrich(engine_.enrich(processes), deepMinimumMemory);
    timer.mark("tick_ms_enrich");

    const MachineSample machine = systemSampler_.sample(t, static_cast<int64_t>(processes.size()));
    timer.mark("tick_ms_sampling");

    // Right before the tick's first use of the database, so a change made
    // while it sampled is seen before anything is written.
    try {
        keepDatabase();
    } catch (const CannotContinue&) {
        timer.discard();
        throw;
    }

    // A clock set back may bring a tick onto a second already stored; that
    // tick is passed over instead of overwriting the earlier one's rows.
    if (store_.hasTick(t)) {
        Log::warn(fmt::format("Tick at {} not written: the history already holds that second (the clock was set back)",
                              t));
        return;
    }
    const int64_t rows = store_.flush(t, enriched, machine, keepMinimumMemory, keepMinimumCPU);
    timer.mark("tick_ms_flush");

    const double last = timer.sinceStart();
    timer.set("agent_last_flush", std::to_string(t));
    timer.set("agent_pid", std::to_string(environment_.identity->ownPID()));
    // The app tells how often the collector samples from this, not from
    // the default: --interval may have set another.
    timer.set("tick_interval_s", oneDecimal(options_.interval));
    timer.set("tick_ms_last", oneDecimal(last));
    // The stored, rounded average is what the next tick reads back.
    double previousAverage = last;
    if (const auto stored = store_.meta("tick_ms_avg")) {
        if (const auto value = tool_output::decimalDouble(*stored); value && std::isfinite(*value)) {
            previousAverage = *value;
        }
    }
    timer.set("tick_ms_avg", oneDecimal(0.2 * last + 0.8 * previousAverage));
    timer.set("samples_last", std::to_string(rows));

    maintainIfDue(t, timer);

    takeDailySnapshotIfNeeded(t);
    timer.mark("tick_ms_snapshot");

    const double total = timer.sinceStart();
    appendLimited(tickHistory_, total, historyLimit);
    timer.set("tick_ms_median", oneDecimal(median(tickHistory_)));

    const uint64_t cpuEnd = cpuNanoseconds();
    const double cpu = cpuEnd > cpuStart ? static_cast<double>(cpuEnd - cpuStart) / 1e6 : 0;
    timer.set("tick_cpu_ms", oneDecimal(cpu));
    appendLimited(tickCPUHistory_, cpu, historyLimit);
    timer.set("tick_cpu_ms_median", oneDecimal(median(tickCPUHistory_)));

    Log::info(fmt::format("tick {:.0f}ms (cpu {:.0f}ms) = sample {:.0f} + enrich {:.0f} + flush {:.0f} + maint {:.0f} "
                          "+ snap {:.0f}",
                          total, cpu, timer.taken("tick_ms_sample"), timer.taken("tick_ms_enrich"),
                          timer.taken("tick_ms_flush"), timer.taken("tick_ms_maint"),
                          timer.taken("tick_ms_snapshot")));

    logSummaryIfDue(enriched, rows, machine);
    releaseAfterBurst(processes.size());
}

void Collector::releaseAfterBurst(std::size_t processes) {
    largestSinceRelease_ = std::max(largestSinceRelease_, processes);
    if (processes * 2 > largestSinceRelease_ || largestSinceRelease_ - processes < burstMargin) return;
    Log::debug(fmt::format("Releasing the memory of a burst of {} processes ({} now)", largestSinceRelease_,
                           processes));
    largestSinceRelease_ = processes;
    store_.releaseMemory();
    environment_.heap->returnFreeMemory();
}

void Collector::maintainIfDue(int64_t t, TickTimer& timer) {
    // The timer restarts before the attempt, so a failing maintenance also
    // waits its period.
    if (!restartIfElapsed(lastMaintenance_, maintenancePeriod)) return;
    const MaintenanceReport report = store_.maintain(t, environment_.boot->read());
    timer.mark("tick_ms_maint");
    Log::debug(fmt::format("Maintenance: hours {}, days {}, samples removed {}", report.rolledUpHours,
                           report.rolledUpDays, report.deletedSamples));
}

void Collector::takeDailySnapshotIfNeeded(int64_t t) noexcept {
    bool scanned = false;
    try {
        if (!restartIfElapsed(lastSnapshotAttempt_, snapshotPeriod)) return;
        const std::string day = Fmt::day(t);
        if (store_.meta("snapshot_day") == day) return;
        // A stop ends the scan between two sources: the inventory is taken
        // again on the next run rather than holding the stop up.
        std::vector<AppSnapshotRow> rows = snapshotter_.scan([this] { return stopped_.load(); });
        if (rows.empty()) return;
        scanned = true;

        std::vector<AppSnapshotRow> previous;
        try {
            if (const auto previousDay = store_.previousSnapshotDay(day)) {
                previous = store_.appSnapshot(*previousDay);
                // A day an earlier version stored is read as it stands.
                if (!previous.empty() && previous.front().asStored) previous = Store::matchEarlierForm(previous, rows);
            }
        } catch (const std::exception& error) {
            // Without this line the baseline below would hide that the
            // changes of the day were never looked for.
            Log::error(std::string("Previous software snapshot unreadable: ") + error.what());
            previous.clear();
        }

        try {
            store_.saveAppSnapshot(day, rows);
            if (!previous.empty()) {
                const std::vector<AppChange> changes = SoftwareSnapshotter::diff(previous, rows, day);
                store_.replaceAppChanges(day, changes);
                Log::info(fmt::format("Software snapshot: {} items, {} changes", rows.size(), changes.size()));
                const std::size_t events = std::min(changes.size(), maxChangeEvents);
                for (std::size_t i = 0; i < events; ++i) {
                    store_.insertEvent(t, "app_" + changes[i].kind, changePayload(changes[i]));
                }
            } else {
                Log::info(fmt::format("Software snapshot baseline: {} items (diffed daily from now on)", rows.size()));
            }
            store_.setMeta("snapshot_day", day);
        } catch (const std::exception& error) {
            Log::error(std::string("Software snapshot failed: ") + error.what());
        }
    } catch (const std::exception& error) {
        Log::error(std::string("Software snapshot failed: ") + error.what());
    }
    // The inventory and its diff took memory for thousands of rows and the
    // files they came from; it goes back to the system now rather than
    // staying with the allocator until the next day's.
    if (scanned) environment_.heap->returnFreeMemory();
}

void Collector::logSummaryIfDue(const std::vector<EnrichedProcess>& processes, int64_t rows,
                                const MachineSample& machine) {
    if (!options_.verbose || !restartIfElapsed(lastSummary_, summaryPeriod)) return;
    const std::vector<AppGroup> groups = Aggregator::groups(processes);
    std::string top;
    for (std::size_t i = 0; i < std::min(groups.size(), summaryGroups); ++i) {
        if (i > 0) top += ", ";
        top += groups[i].name + "=" + Fmt::bytes(groups[i].memory());
    }
    Log::info(fmt::format("Processes {}, wrote {} rows, top: {}, CPU {:.1f}%", processes.size(), rows, top,
                          machine.cpuBusy));
}

bool Collector::restartIfElapsed(std::optional<double>& last, double period) const {
    const double now = uptimeSeconds();
    if (last && now - *last <= period) return false;
    last = now;
    return true;
}

double Collector::uptimeSeconds() const { return static_cast<double>(clock_.uptimeNanoseconds()) / 1e9; }

std::filesystem::path Collector::pidFile() const {
    return Paths::supportDirectory(environment_.folders) / pidFileName;
}

bool Collector::keepsTheDefaultDatabase() const {
    const auto ours = fs::fileState(options_.databasePath);
    const auto defaultDatabase = fs::fileState(Paths::databaseURL(environment_.folders));
    return ours && defaultDatabase && ours->identity == defaultDatabase->identity;
}

void Collector::writePIDFile() const {
    if (!keepsTheDefaultDatabase()) return;
    Paths::ensureDirectories(environment_.folders);
    const std::filesystem::path file = pidFile();
    const std::error_code error =
        fs::writeFileAtomicallyReporting(file, std::to_string(environment_.identity->ownPID()));
    if (error) throw std::filesystem::filesystem_error("Cannot write the PID file", file, error);
}

void Collector::removePIDFile() const {
    // Another collector (of a database put in this one's place) may have
    // written its own PID since; its file is not ours to remove.
    const auto content = fs::readRegularFile(pidFile(), pidFileMaxBytes);
    if (!content || text::trim(*content) != std::to_string(environment_.identity->ownPID())) return;
    std::error_code ignored;
    std::filesystem::remove(pidFile(), ignored);
}

std::optional<int32_t> Collector::runningPID(const Folders& folders, const ProcessSource& processes) {
    const auto content = fs::readRegularFile(Paths::supportDirectory(folders) / pidFileName, pidFileMaxBytes);
    if (!content || !text::isValidUTF8(*content)) return std::nullopt;
    const auto pid = text::parseInt32(text::trim(*content));
    // 0 and negative numbers name process groups, never the collector.
    if (!pid || *pid <= 0) return std::nullopt;
    // A PID file left behind names whoever has the PID now: the collector
    // only when that is a collector holding the default database's lock.
    const auto process = processes.process(*pid);
    constexpr int32_t zombie = 5;
    if (!process || process->state == zombie || !shortNameMatches(process->shortName, programName)) {
        return std::nullopt;
    }
    if (!processes.holdsFileLock(*pid, Paths::databaseURL(folders))) return std::nullopt;
    return pid;
}

}  // namespace quarn
