// A collector over fakes: a clock that only moves when told (sleeps advance
// it at once), a small process table, fixed machine figures and folders
// under a temporary tree. Hooks run inside the collector's own steps, so a
// test can make a tick take time, spend CPU, change the database or ask for
// a stop at an exact point of the loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/collector/Collector.h"
#include "kit/store/Database.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/fakes/FakeBootClock.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeHeapMemory.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeMachineStatistics.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

inline constexpr int64_t MiB = 1024 * 1024;
inline constexpr double startWall = 1'700'000'000;

// The fake clock with a hook after every sleep.
class HookedClock final : public Clock {
public:
    uint64_t uptimeNanoseconds() const override { return fake.uptimeNanoseconds(); }
    double now() const override { return fake.now(); }
    uint64_t processCPUNanoseconds() const override { return fake.processCPUNanoseconds(); }
    uint64_t childrenCPUNanoseconds() const override { return fake.childrenCPUNanoseconds(); }
    void sleep(double seconds) const override {
        fake.sleep(seconds);
        ++sleeps;
        if (afterSleep) afterSleep();
    }

    double uptimeSeconds() const { return static_cast<double>(fake.uptimeNanoseconds()) / 1e9; }

    FakeClock fake{startWall};
    std::function<void()> afterSleep;
    mutable int sleeps = 0;
};

// The fake process table, with a hook each time the sampler reads it:
// call 0 is the warm-up, call n the n-th tick.
class HookedProcesses final : public ProcessSource {
public:
    void processTable(std::vector<ProcessEntry>& out) const override { table.processTable(out); }
    void processTableWithUsage(std::vector<ProcessRecord>& out) const override {
        const int call = reads++;
        if (onRead) onRead(call);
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

struct CollectorRig {
    CollectorRig() {
        // Three processes of this user: two large enough to keep, one not.
        addProcess(100, "/usr/bin/editor", 300 * MiB);
        addProcess(101, "/usr/bin/indexer", 40 * MiB);
        addProcess(102, "/usr/bin/tiny", 1 * MiB);
        machine.installed = 8192 * MiB;
    }

    void addProcess(int32_t pid, const std::string& path, int64_t footprint) {
        FakeProcess process;
        process.entry = ProcessEntry{pid, 1, identity.euid, std::filesystem::path(path).filename().string(), 1'690'000'000, 3};
        process.path = path;
        process.usage = ResourceUsage{footprint, footprint, 0, 0, 0, 0};
        processes.table.add(process);
    }

    // A process table in which `pid` is a collector holding the default database's lock.
    static void addRunningCollector(FakeProcessSource& table, int32_t pid, const Folders& folders) {
        FakeProcess collector;
        collector.entry = ProcessEntry{pid, 1, 501, Collector::programName, 1'690'000'000, 3};
        collector.lockedFiles = {Paths::databaseURL(folders)};
        table.add(collector);
    }

    Collector::Environment environment() {
        Collector::Environment environment;
        environment.clock = &clock;
        environment.boot = &boot;
        environment.folders = folders;
        environment.identity = &identity;
        environment.processes = &processes;
        environment.machine = &machine;
        environment.runner = &runner;
        environment.heap = &heap;
        environment.psProgram = "/test/ps";
        environment.topProgram = "/test/top";
        environment.launchctlProgram = "/test/launchctl";
        return environment;
    }

    // Makes the collector; the database is created on the first call.
    Collector& collector() {
        if (!made) made = std::make_unique<Collector>(options, environment());
        return *made;
    }

    // Runs the loop and stops it as tick `ticks` reads the process table;
    // that tick still completes.
    void runTicks(int ticks) {
        auto previous = processes.onRead;
        processes.onRead = [this, ticks, previous](int call) {
            if (previous) previous(call);
            if (call == ticks) made->stop();
        };
        collector().run();
        processes.onRead = previous;
    }

    // A connection of the test's own to the collector's database.
    Database& db() {
        if (!connection) connection = Database::open(options.databasePath);
        return *connection;
    }
    std::optional<std::string> meta(const std::string& key) {
        std::optional<std::string> value;
        db().query("SELECT v FROM meta WHERE k = ?1", {SQLValue::text(key)}, [&](const Row& row) { value = row.text(0); });
        return value;
    }
    int64_t count(const std::string& sql) { return db().scalarInt(sql).value_or(-1); }

    TempDir tmp;
    Folders folders = Folders::under(tmp.path());
    HookedClock clock;
    FakeBootClock boot{clock.fake};
    FakeIdentity identity{501, 501, 4242};
    HookedProcesses processes;
    FakeMachineStatistics machine;
    FakeCommandRunner runner;  // every program fails to start
    FakeHeapMemory heap;
    // The default database, so agent.pid is written as for the installed collector.
    Collector::Options options{60, Paths::databaseURL(folders)};
    std::unique_ptr<Collector> made;
    std::shared_ptr<Database> connection;
};

// The lines the log gained since it was made.
class LogCapture {
public:
    LogCapture() : start_(size()) {}

    std::vector<std::string> lines() const {
        Log::flush();
        const std::string text = readFile(file());
        return logMessages(std::string_view(text).substr(std::min(start_, text.size())));
    }

    // Lines that start with `prefix` (after the stamp, e.g. "[INFO] tick").
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& line : lines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        }
        return out;
    }

private:
    static std::filesystem::path file() { return Paths::agentLogURL(); }
    static std::size_t size() {
        Log::flush();
        return readFile(file()).size();
    }

    std::size_t start_;
};

}  // namespace quarn::test
