// What one collector tick costs the disk on an idle machine of 400
// processes (16 of them large enough to keep a sample): how many
// transactions it commits and how many bytes it appends to the write-ahead
// log, per tick over 30 ticks (refreshes of the instance rows every fifth
// tick and maintenance every tenth included). The collector runs over fakes
// with a clock that never sleeps, so the figures come from the real tick and
// the real store, not from timing. Argument: days of history already stored
// (0, a new database; 14, a full sample history, where every kept sample
// lands on its own page of the (instance_id, ts) index).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/collector/Collector.h"
#include "kit/store/Database.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeMachineStatistics.h"
#include "platform/fakes/FakeProcessSource.h"

namespace {

using namespace quarn;

constexpr int64_t MiB = 1024 * 1024;
constexpr int processCount = 400;
constexpr int largeEvery = 25;  // every 25th process keeps a sample
constexpr int measuredTicks = 30;

class Scratch {
public:
    Scratch() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("quarn-tick-bench-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Counts the write transactions and the log frames of one connection.
struct WriteCounter {
    int64_t commits = 0;
    int64_t frames = 0;     // frames appended to the write-ahead log
    int lastLogSize = 0;    // frames in the log after the previous commit

    static int onCommit(void* self) {
        ++static_cast<WriteCounter*>(self)->commits;
        return 0;
    }
    static int onLog(void* self, sqlite3*, const char*, int framesInLog) {
        auto& counter = *static_cast<WriteCounter*>(self);
        // A log that restarted after a checkpoint counts from its start.
        counter.frames += framesInLog >= counter.lastLogSize ? framesInLog - counter.lastLogSize : framesInLog;
        counter.lastLogSize = framesInLog;
        return SQLITE_OK;
    }
};

// The process table; each read is the start of a tick.
class TickedProcesses final : public ProcessSource {
public:
    void processTable(std::vector<ProcessEntry>& out) const override { table.processTable(out); }
    void processTableWithUsage(std::vector<ProcessRecord>& out) const override {
        if (onRead) onRead(reads++);
        table.processTableWithUsage(out);
    }
    std::optional<ProcessEntry> process(int32_t pid) const override { return table.process(pid); }
    std::optional<std::string> executablePath(int32_t pid) const override { return table.executablePath(pid); }
    std::optional<ExecutableIdentity> executableIdentity(int32_t pid) const override {
        return table.executableIdentity(pid);
    }
    std::optional<ResourceUsage> resourceUsage(int32_t pid) const override { return table.resourceUsage(pid); }
    std::optional<int32_t> threadCount(int32_t pid) const override { return table.threadCount(pid); }
    std::optional<std::string> workingDirectory(int32_t pid) const override { return table.workingDirectory(pid); }
    std::vector<std::string> arguments(int32_t pid) const override { return table.arguments(pid); }
    std::vector<std::string> openFilePaths(int32_t pid, std::size_t limit) const override {
        return table.openFilePaths(pid, limit);
    }
    bool holdsFileLock(int32_t pid, const std::filesystem::path& file) const override {
        return table.holdsFileLock(pid, file);
    }

    FakeProcessSource table;
    std::function<void(int)> onRead;
    mutable int reads = 0;
};

// `days` of history before `now` as the collector would have left it: the
// instance rows of every process, a sample a minute of each large one and a
// machine row a minute.
void fillHistory(Database& db, int days, int64_t now) {
    if (days == 0) return;
    const int64_t from = now - int64_t{days} * 86'400;
    db.transaction([&] {
        db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(processCount - 1) +
                ") INSERT INTO instance (pid, started_at, name, path, attribution_kind, attribution_name, parent_pid, "
                "uid, first_seen, last_seen) SELECT 1000 + i, 1690000000, 'process-' || i, '/usr/libexec/process-' || i, "
                "'unknown', 'process-' || i, 1, 501, " + std::to_string(from) + ", " + std::to_string(now - 60) +
                " FROM n");
        db.exec("WITH RECURSIVE t(ts) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT ts + 60 FROM t WHERE ts < " +
                std::to_string(now - 120) +
                ") INSERT INTO sample (ts, instance_id, footprint, rss, cpu, energy, source) "
                "SELECT ts, id, 209715200, 209715200, 0.1, 0, 0 FROM t, instance WHERE (pid - 1000) % " +
                std::to_string(largeEvery) + " = 0");
        db.exec("WITH RECURSIVE t(ts) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT ts + 60 FROM t WHERE ts < " +
                std::to_string(now - 120) +
                ") INSERT INTO machine (ts, cpu, mem_total, procs) SELECT ts, 3.5, 17179869184, 400 FROM t");
    });
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void BM_TickWrites(benchmark::State& state) {
    for (auto _ : state) {
        Scratch scratch;
        FakeClock clock;
        FakeIdentity identity{501, 501, 4242};
        FakeMachineStatistics machine;
        machine.installed = 16 * 1024 * MiB;
        FakeCommandRunner runner;
        TickedProcesses processes;
        for (int i = 0; i < processCount; ++i) {
            FakeProcess process;
            const int32_t pid = 1000 + i;
            process.entry = ProcessEntry{pid, 1, identity.euid, "process-" + std::to_string(i), 1'690'000'000, 3};
            process.path = "/usr/libexec/process-" + std::to_string(i);
            const int64_t memory = (i % largeEvery == 0 ? 200 : 6) * MiB + i * 4096;
            process.usage = ResourceUsage{memory, memory, 0, 0, 0, 0};
            processes.table.add(process);
        }

        Collector::Environment environment;
        environment.clock = &clock;
        environment.folders = Folders::under(scratch.path());
        environment.identity = &identity;
        environment.processes = &processes;
        environment.machine = &machine;
        environment.runner = &runner;
        environment.psProgram = "/bench/ps";
        environment.topProgram = "/bench/top";
        environment.launchctlProgram = "/bench/launchctl";
        // The history is there before the collector starts, as after a restart.
        {
            Store earlier(scratch.path() / "quarn.sqlite", clock, environment.folders);
            fillHistory(earlier.db(), static_cast<int>(state.range(0)), clock.nowSeconds());
        }
        Collector collector(Collector::Options(60, scratch.path() / "quarn.sqlite"), environment);

        WriteCounter counter;
        sqlite3* connection = collector.store().db().handle();
        sqlite3_commit_hook(connection, &WriteCounter::onCommit, &counter);
        sqlite3_wal_hook(connection, &WriteCounter::onLog, &counter);

        // Read 0 is the warm-up, read n starts tick n. Tick 1 creates every
        // instance row, so the figures start with tick 2.
        std::vector<WriteCounter> atTickStart;
        processes.onRead = [&](int read) {
            atTickStart.push_back(counter);
            if (read == measuredTicks + 2) collector.stop();
        };
        collector.run();

        std::vector<int64_t> commits;
        std::vector<int64_t> frames;
        for (std::size_t tick = 2; tick + 1 < atTickStart.size(); ++tick) {
            commits.push_back(atTickStart[tick + 1].commits - atTickStart[tick].commits);
            frames.push_back(atTickStart[tick + 1].frames - atTickStart[tick].frames);
        }
        const double ticks = static_cast<double>(commits.size());
        const int pageSize = 4096;
        const double frameBytes = pageSize + 24;
        double totalCommits = 0;
        double totalFrames = 0;
        for (std::size_t i = 0; i < commits.size(); ++i) {
            totalCommits += static_cast<double>(commits[i]);
            totalFrames += static_cast<double>(frames[i]);
        }
        state.counters["ticks"] = ticks;
        state.counters["commits_per_tick"] = totalCommits / ticks;
        state.counters["commits_max"] = static_cast<double>(*std::max_element(commits.begin(), commits.end()));
        state.counters["wal_frames_per_tick"] = totalFrames / ticks;
        state.counters["wal_KiB_per_tick"] = totalFrames * frameBytes / ticks / 1024;
        state.counters["wal_KiB_max"] =
            static_cast<double>(*std::max_element(frames.begin(), frames.end())) * frameBytes / 1024;
    }
}
BENCHMARK(BM_TickWrites)->Arg(0)->Arg(14)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
