// The app's history queries on 30 days of history at the volumes of a real
// machine: about 400 processes a tick, about 100 of them kept, instances
// coming and going, hourly rows from the roll-ups, machine rows with some
// pressure incidents, and a daily software inventory with a few changes.
// The history is written once through the store's own flush and
// maintenance, with a clock driven tick by tick, and kept in a file between
// runs in this user's cache; it is rebuilt when missing or when
// historyVersion changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCache.h"
#include "kit/store/Store.h"
#include "kit/text/Fmt.h"
#include "platform/fakes/FakeClock.h"

namespace {

using namespace quarn;
namespace fsys = std::filesystem;

// Bump whenever the generator changes what it writes.
constexpr int historyVersion = 2;

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;
constexpr int64_t tick = 60;
constexpr int64_t historyDays = 30;
// The last tick of the history; the queries run 30 s after it. Half past
// the hour, so the current hour has been rolled up, as it is most of the
// time on a machine where the collector runs.
constexpr int64_t historyEnd = 1'717'245'000;  // Sat 2024-06-01 12:30 UTC
constexpr int64_t historyStart = historyEnd - historyDays * 86'400;
constexpr int64_t queryTime = historyEnd + 30;

constexpr int residentCount = 250;   // live through the whole history
constexpr int transientCount = 150;  // slots whose processes come and go
constexpr int appCount = 40;         // owners with a bundle identifier
constexpr int jobCount = 30;         // launchd jobs
constexpr int inventorySize = 150;   // installed apps in the daily inventory

// This user's, kept between runs.
const fsys::path& cacheFolder() {
    static const fsys::path folder = bench::cacheFolder("history");
    return folder;
}

fsys::path historyFile() { return cacheFolder() / ("history-v" + std::to_string(historyVersion) + ".sqlite"); }

// A small deterministic generator (splitmix64), the same on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double between(double low, double high) { return low + (high - low) * unit(); }
    bool chance(double p) { return unit() < p; }

private:
    uint64_t state_;
};

// One process slot of the simulated machine.
struct Slot {
    EnrichedProcess process;
    bool resident = false;
    int64_t diesAt = 0;           // Unix seconds; transients only
    double baseMemory = 0;        // bytes at start
    double growthPerHour = 0;     // bytes per hour; a few leak
    double baseCPU = 0;           // percent of one core
    double wattsPerCPU = 0;       // watts per percent of CPU; 0 for processes without power figures
};

class Machine {
public:
    Machine() : random_(20240601) {
        planIncidents();
        for (int i = 0; i < residentCount + transientCount; ++i) {
            Slot slot;
            slot.resident = i < residentCount;
            spawn(slot, historyStart - static_cast<int64_t>(random_.between(0, 86'400)));
            slots_.push_back(std::move(slot));
        }
    }

    // The processes of the tick at `ts`.
    const std::vector<EnrichedProcess>& processesAt(int64_t ts) {
        processes_.clear();
        for (auto& slot : slots_) {
            if (!slot.resident && ts >= slot.diesAt) spawn(slot, ts - static_cast<int64_t>(random_.between(0, 50)));
            update(slot, ts);
            processes_.push_back(slot.process);
        }
        return processes_;
    }

    MachineSample machineAt(int64_t ts) {
        const int32_t pressure = pressureAt(ts);
        swap_ = pressure > 1 ? std::min(swap_ + 48 * MiB, 12 * GiB) : std::max(swap_ - 2 * MiB, 512 * MiB);
        cpu_ = std::clamp(cpu_ + random_.between(-4, 4), 3.0, 95.0);
        MachineSample m;
        m.ts = ts;
        m.cpuBusy = cpu_;
        m.load1 = cpu_ / 10.0;
        m.load5 = cpu_ / 12.0;
        m.load15 = cpu_ / 14.0;
        m.memTotal = 16 * GiB;
        m.memActive = 6 * GiB + static_cast<int64_t>(random_.between(0, 2.0 * GiB)) + (pressure > 1 ? 3 * GiB : 0);
        m.memWired = 2 * GiB + static_cast<int64_t>(random_.between(0, 256.0 * MiB));
        m.memCompressed = (pressure > 1 ? 3 * GiB : GiB) + static_cast<int64_t>(random_.between(0, 512.0 * MiB));
        m.memInactive = 3 * GiB;
        m.memFree = std::max<int64_t>(16 * GiB - m.memActive - m.memWired - m.memCompressed - m.memInactive, 64 * MiB);
        m.memApp = m.memActive - 512 * MiB;
        m.memCached = m.memInactive;
        m.memSpeculative = 128 * MiB;
        m.memAvailable = m.memFree + m.memCached + m.memSpeculative;
        m.swapUsed = swap_;
        m.swapTotal = 16 * GiB;
        m.pressure = pressure;
        m.processCount = static_cast<int64_t>(slots_.size());
        return m;
    }

private:
    struct Pressure {
        int64_t from = 0;      // Unix seconds
        int64_t to = 0;        // Unix seconds
        int32_t level = 2;     // 2 warning, 4 critical
    };

    // About two incidents a day, of 2 to 60 minutes; some have a break of a
    // few minutes in the middle that splits them into two runs.
    void planIncidents() {
        for (int64_t day = historyStart; day < historyEnd; day += 86'400) {
            const int count = static_cast<int>(random_.between(0, 4));
            for (int i = 0; i < count; ++i) {
                const auto from = day + static_cast<int64_t>(random_.between(0, 86'000));
                const auto length = static_cast<int64_t>(random_.between(120, 3'600));
                const int32_t level = random_.chance(0.2) ? 4 : 2;
                if (random_.chance(0.25)) {
                    incidents_.push_back({from, from + length / 2, level});
                    incidents_.push_back({from + length / 2 + 420, from + length + 420, 2});
                } else {
                    incidents_.push_back({from, from + length, level});
                }
            }
        }
    }

    int32_t pressureAt(int64_t ts) const {
        int32_t level = 1;
        for (const auto& p : incidents_) {
            if (ts >= p.from && ts <= p.to) level = std::max(level, p.level);
        }
        return level;
    }

    void spawn(Slot& slot, int64_t startedAt) {
        const int32_t pid = nextPID_++;
        const int variant = static_cast<int>(random_.next() % 1000);
        EnrichedProcess& p = slot.process;
        p = EnrichedProcess{};
        p.sample.key = ProcKey{pid, startedAt};
        p.sample.ppid = slot.resident ? 1 : 1 + static_cast<int32_t>(random_.next() % 300);
        p.sample.uid = variant % 3 == 0 ? 0 : 501;
        const int owner = variant % (appCount + jobCount + 10);
        if (owner < appCount) {
            p.sample.name = "App" + std::to_string(owner) + (variant % 2 ? " Helper" : "");
            p.sample.path = "/Applications/App" + std::to_string(owner) + ".app/Contents/MacOS/" + p.sample.name;
            p.attribution = Attribution{Attribution::Kind::app, "com.example.app" + std::to_string(owner),
                                        "App " + std::to_string(owner), std::nullopt, {}};
            slot.wattsPerCPU = 0.04;
        } else if (owner < appCount + jobCount) {
            const int job = owner - appCount;
            p.sample.name = "jobd" + std::to_string(job);
            p.sample.path = "/usr/libexec/jobd" + std::to_string(job);
            p.attribution = Attribution{job % 2 ? Attribution::Kind::daemon : Attribution::Kind::agent,
                                        "com.example.job" + std::to_string(job), "Job " + std::to_string(job),
                                        std::nullopt, {}};
            slot.wattsPerCPU = 0.02;
        } else {
            p.sample.name = "kernel_task" + std::to_string(owner);
            p.attribution = Attribution{Attribution::Kind::system, "system", "", std::nullopt, {}};
            slot.wattsPerCPU = 0;
        }
        // About 45 residents and 45 transients hold 32 MiB or more, so
        // they are kept every tick; the rest only when busy.
        const bool large = slot.resident ? random_.chance(0.18) : random_.chance(0.3);
        slot.baseMemory = large ? random_.between(40.0 * MiB, 1500.0 * MiB) : random_.between(1.0 * MiB, 28.0 * MiB);
        slot.growthPerHour = large && random_.chance(0.15) ? random_.between(0.2 * MiB, 3.0 * MiB) : 0;
        slot.baseCPU = random_.between(0, 0.6);
        // Transients live from a few minutes to half a day, three hours on average.
        slot.diesAt = startedAt + 120 + static_cast<int64_t>(-std::log(1 - random_.unit()) * 10'800);
    }

    void update(Slot& slot, int64_t ts) {
        auto& sample = slot.process.sample;
        const double hours = static_cast<double>(ts - sample.key.startedAt) / 3600.0;
        const double memory = (slot.baseMemory + slot.growthPerHour * hours) * random_.between(0.98, 1.02);
        sample.footprint = static_cast<int64_t>(memory);
        sample.rss = static_cast<int64_t>(memory * 1.1);
        sample.source = MetricSource::footprint;
        sample.cpuPercent = random_.chance(0.03) ? random_.between(1, 60) : slot.baseCPU;
        sample.energyWatts = sample.cpuPercent * slot.wattsPerCPU;
    }

    Random random_;
    std::vector<Pressure> incidents_;
    std::vector<Slot> slots_;
    std::vector<EnrichedProcess> processes_;
    int32_t nextPID_ = 300;
    int64_t swap_ = 1 * GiB;
    double cpu_ = 20;
};

// The day's inventory and a few changes against the day before.
void writeInventory(Store& store, const std::string& day, int dayIndex, Random& random) {
    std::vector<AppSnapshotRow> rows;
    std::vector<AppChange> changes;
    for (int i = 0; i < inventorySize; ++i) {
        const std::string path = "/Applications/Installed" + std::to_string(i) + ".app";
        const int version = 1 + (dayIndex + i) / 7;  // every app updates once a week
        rows.push_back(AppSnapshotRow{path, "com.example.installed" + std::to_string(i),
                                      "Installed " + std::to_string(i), std::to_string(version) + ".0",
                                      historyStart + dayIndex * 86'400, "Applications"});
        if ((dayIndex + i) % 7 == 0 && dayIndex > 0 && random.chance(0.15)) {
            changes.push_back(AppChange{day, "updated", path, rows.back().bundleID, rows.back().name,
                                        std::to_string(version - 1) + ".0 → " + std::to_string(version) + ".0"});
        }
    }
    store.saveAppSnapshot(day, rows);
    store.replaceAppChanges(day, changes);
    for (const auto& change : changes) store.insertEvent(historyStart + dayIndex * 86'400, "app_" + change.kind, change.path);
}

// Writes the whole history into `path` as the collector would: one flush a
// minute, maintenance on the first tick and then when 600 s have passed,
// the inventory on the first tick of each local day. The rows are the
// collector's, but written through a guest store: the collector's store
// reads the whole file after each fold of its log to tell its own writes
// from another program's, which costs a live collector a few tens of ms every
// ten minutes but would make 30 days written at once quadratic in the file's size.
void buildHistory(const fsys::path& path) {
    FakeClock clock(static_cast<double>(historyStart));
    Store store(path, Store::Role::guest, clock, Folders::under(cacheFolder() / "folders"));
    Machine machine;
    Random random(7);
    int64_t lastMaintenance = 0;
    std::string inventoryDay;
    int dayIndex = 0;
    for (int64_t ts = historyStart; ts <= historyEnd; ts += tick) {
        clock.setWall(static_cast<double>(ts));
        const auto& processes = machine.processesAt(ts);
        store.flush(ts, processes, machine.machineAt(ts), 32 * MiB, 1.0);
        if (lastMaintenance == 0 || ts - lastMaintenance > 600) {
            store.maintain(ts);
            lastMaintenance = ts;
        }
        if (const std::string day = Fmt::day(ts); day != inventoryDay) {
            inventoryDay = day;
            writeInventory(store, day, dayIndex++, random);
        }
    }
    store.setMeta("tick_ms_last", "41.5");
    store.setMeta("tick_ms_avg", "38.2");
    store.setMeta("tick_ms_median", "37");
    store.setMeta("tick_cpu_ms_median", "12.25");
    store.setMeta("samples_last", "101");
    store.setMeta("agent_last_flush", std::to_string(historyEnd));
    store.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The cached history, built first when missing. Built under a name of its
// own and moved into place when whole, so an interrupted build is never used.
fsys::path cachedHistory() {
    const fsys::path file = historyFile();
    if (fsys::exists(file)) return file;
    fsys::create_directories(cacheFolder());
    for (const auto& entry : fsys::directory_iterator(cacheFolder())) {
        if (entry.path().filename().string().rfind("history-v", 0) == 0) fsys::remove(entry.path());
    }
    std::random_device unique;
    const fsys::path building = cacheFolder() / ("building-" + std::to_string(unique()));
    fsys::remove_all(building);
    fsys::create_directories(building);
    std::fprintf(stderr, "Building a %lld-day history in %s ...\n", static_cast<long long>(historyDays),
                 file.c_str());
    const auto started = std::chrono::steady_clock::now();
    buildHistory(building / "quarn.sqlite");
    fsys::rename(building / "quarn.sqlite", file);
    fsys::remove_all(building);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "... built in %.0f s, %.1f MiB\n", seconds,
                 static_cast<double>(fsys::file_size(file)) / static_cast<double>(MiB));
    return file;
}

// The store over the cached history, opened once for all benchmarks, its
// clock 30 s after the last tick.
struct History {
    FakeClock clock{static_cast<double>(queryTime)};
    std::unique_ptr<Store> store;

    History() { store = std::make_unique<Store>(cachedHistory(), clock, Folders::under(cacheFolder() / "folders")); }
};

Store& history() {
    static History shared;
    return *shared.store;
}

template <typename Result>
void countRows(benchmark::State& state, const Result& result) {
    state.counters["rows"] = static_cast<double>(result.size());
}

void BM_Growth(benchmark::State& state) {
    Store& store = history();
    std::vector<GrowthRow> rows;
    for (auto _ : state) {
        rows = store.growth(state.range(0), 80);
        benchmark::DoNotOptimize(rows.data());
    }
    countRows(state, rows);
}
BENCHMARK(BM_Growth)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_Energy(benchmark::State& state) {
    Store& store = history();
    std::vector<EnergyUsage> rows;
    for (auto _ : state) {
        rows = store.energyUsage(state.range(0), 30);
        benchmark::DoNotOptimize(rows.data());
    }
    countRows(state, rows);
}
BENCHMARK(BM_Energy)->Arg(24)->Unit(benchmark::kMillisecond);

// The curve of the instance on top of the 7-day growth list.
void BM_Series(benchmark::State& state) {
    Store& store = history();
    const auto top = store.growth(7, 1);
    const int64_t id = top.empty() ? 1 : top.front().id;
    std::vector<SeriesPoint> points;
    for (auto _ : state) {
        points = store.series(id, state.range(0));
        benchmark::DoNotOptimize(points.data());
    }
    countRows(state, points);
}
BENCHMARK(BM_Series)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_MachineTimeline(benchmark::State& state) {
    Store& store = history();
    std::vector<MachinePoint> points;
    for (auto _ : state) {
        points = store.machineTimeline(state.range(0));
        benchmark::DoNotOptimize(points.data());
    }
    countRows(state, points);
}
BENCHMARK(BM_MachineTimeline)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_Incidents(benchmark::State& state) {
    Store& store = history();
    std::vector<Incident> incidents;
    for (auto _ : state) {
        incidents = store.incidents(state.range(0), 30);
        benchmark::DoNotOptimize(incidents.data());
    }
    countRows(state, incidents);
}
BENCHMARK(BM_Incidents)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_SwapTrend(benchmark::State& state) {
    Store& store = history();
    for (auto _ : state) benchmark::DoNotOptimize(store.swapTrend(state.range(0)));
}
BENCHMARK(BM_SwapTrend)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_SelfStats(benchmark::State& state) {
    Store& store = history();
    SelfStats stats;
    for (auto _ : state) {
        stats = store.selfStats();
        benchmark::DoNotOptimize(stats);
    }
    state.counters["db_MiB"] = static_cast<double>(stats.dbSize) / static_cast<double>(MiB);
    state.counters["samples"] = static_cast<double>(stats.sampleRows);
    state.counters["instances"] = static_cast<double>(stats.instanceRows);
    state.counters["machine_rows"] = static_cast<double>(stats.machineRows);
}
BENCHMARK(BM_SelfStats)->Unit(benchmark::kMillisecond);

}  // namespace
