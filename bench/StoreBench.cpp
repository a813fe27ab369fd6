// The history store's hot paths: the collector's flush every tick and the
// maintenance run every ten minutes. Databases live in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/store/Store.h"
#include "platform/LocalTime.h"
#include "BenchRuns.h"

namespace {

using namespace quarn;

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t keptPerTick = 100;

// A folder removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("quarn-bench-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `count` processes of which every fourth one passes the keep test.
std::vector<EnrichedProcess> roster(int count) {
    std::vector<EnrichedProcess> list;
    for (int i = 0; i < count; ++i) {
        EnrichedProcess p;
        p.sample.key = ProcKey{1000 + i, 1'699'000'000 + i};
        p.sample.ppid = 1;
        p.sample.uid = 501;
        p.sample.name = "process-" + std::to_string(i);
        p.sample.path = "/usr/libexec/process-" + std::to_string(i);
        p.sample.footprint = (i % 4 == 0 ? 64 : 8) * MiB + i * 4096;
        p.sample.rss = p.sample.footprint;
        p.sample.cpuPercent = 0.2;
        p.sample.source = MetricSource::footprint;
        p.attribution = Attribution{Attribution::Kind::daemon, "com.example.job" + std::to_string(i % 50),
                                    "Job " + std::to_string(i % 50), std::nullopt, {}};
        list.push_back(std::move(p));
    }
    return list;
}

MachineSample machineAt(int64_t ts) {
    MachineSample m;
    m.ts = ts;
    m.memTotal = 16 * 1024 * MiB;
    m.processCount = 400;
    return m;
}

sqlite3* rawHandle(Database& db) { return sqlite3_db_handle(db.prepare("SELECT 1").rawHandle()); }

// Counts the statements that write (BEGIN, COMMIT and reads are not counted).
int countWrites(unsigned, void* context, void* stmt, void*) {
    if (!sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(stmt))) ++*static_cast<int64_t*>(context);
    return 0;
}

// One tick a minute with a warm instance cache: each unchanged process is
// written again every fifth tick (300 s), the kept ones get a sample each tick.
void BM_StoreFlush(benchmark::State& state) {
    ScratchFolder folder;
    const auto folders = Folders::under(folder.path());
    Store store(folder.path() / "quarn.sqlite", Store::Role::collector, Clock::system(), folders);
    const auto processes = roster(static_cast<int>(state.range(0)));
    int64_t ts = 1'700'000'000;
    store.flush(ts, processes, machineAt(ts), 32 * MiB, 1.0);

    int64_t writes = 0;
    int64_t kept = 0;
    sqlite3_trace_v2(rawHandle(store.db()), SQLITE_TRACE_STMT, countWrites, &writes);
    for (auto _ : state) {
        ts += 60;
        kept += store.flush(ts, processes, machineAt(ts), 32 * MiB, 1.0);
    }
    sqlite3_trace_v2(rawHandle(store.db()), 0, nullptr, nullptr);
    state.counters["kept_per_flush"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
    state.counters["writes_per_kept"] = static_cast<double>(writes) / static_cast<double>(kept);
}
BENCHMARK(BM_StoreFlush)->Arg(400)->Unit(benchmark::kMillisecond);

// Writes ten minutes of samples and machine rows, as the collector would.
void addTicks(Database& db, int64_t from, int64_t to) {
    db.transaction([&] {
        auto sample = db.prepare("INSERT INTO sample (ts, instance_id, footprint, rss, cpu, energy, source) "
                                 "VALUES (?1, ?2, ?3, ?3, ?4, 0, 0)");
        auto machine = db.prepare("INSERT OR REPLACE INTO machine (ts, cpu, mem_total, pressure, procs) "
                                  "VALUES (?1, 10, 17179869184, 1, 400)");
        for (int64_t ts = from; ts < to; ts += 60) {
            for (int64_t id = 1; id <= keptPerTick; ++id) {
                sample.bind({SQLValue::integer(ts), SQLValue::integer(id), SQLValue::integer(64 * MiB + (ts % 977) * id),
                             SQLValue::real(static_cast<double>(id % 7))});
                sample.step();
                sample.reset();
            }
            machine.bind({SQLValue::integer(ts)});
            machine.step();
            machine.reset();
        }
    });
}

// A store holding 14 days of samples at 100 kept processes a minute, rolled
// up once already; `now` is 00:30 local time, after the day's daily roll-up.
// The history is written before the collector's store opens the file (a
// write through another handle later would count as a change under it);
// after that, ticks are added through the collector's own flush.
struct MaintainedStore {
    ScratchFolder folder;
    std::unique_ptr<Store> store;
    std::vector<EnrichedProcess> processes = roster(4 * keptPerTick);
    int64_t now = 0;

    MaintainedStore() {
        const auto folders = Folders::under(folder.path());
        const auto path = folder.path() / "quarn.sqlite";
        now = localtime::startOfDay(1'700'000'000).value_or(1'700'000'000) + 1800;
        {
            Store history(path, Store::Role::guest, Clock::system(), folders);
            addTicks(history.db(), now - Store::sampleRetention, now);
        }
        store = std::make_unique<Store>(path, Store::Role::collector, Clock::system(), folders);
        store->maintain(now);
    }

    // Ten minutes of collector ticks after `now`.
    void addTenMinutes() {
        for (int64_t ts = now; ts < now + 600; ts += 60) store->flush(ts, processes, machineAt(ts), 32 * MiB, 1.0);
        now += 600;
    }
};

// Every ten minutes: the hourly roll-up from the previous run's hour,
// retention and the checkpoint. The daily roll-up is done for the day.
void BM_Maintain(benchmark::State& state) {
    MaintainedStore fixture;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.addTenMinutes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(fixture.store->maintain(fixture.now));
    }
}
// 100 runs stay within one local day.
BENCHMARK(BM_Maintain)->Iterations(quarn::bench::iterations(100))->Unit(benchmark::kMillisecond);

// The first run after local midnight also rewrites the daily rows of the
// last 30 days from the hourly rows.
void BM_MaintainWithDailyRollUp(benchmark::State& state) {
    MaintainedStore fixture;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store->setMeta("daily_rollup_day", "");
        state.ResumeTiming();
        benchmark::DoNotOptimize(fixture.store->maintain(fixture.now));
    }
}
BENCHMARK(BM_MaintainWithDailyRollUp)->Iterations(quarn::bench::iterations(20))->Unit(benchmark::kMillisecond);

// The collector reads its whole file once after each fold of the log (at
// most every maintenance run, or every 1000 pages of log) and once when a
// program set the file's time, to tell a touch from a restore in place:
// the digest of a file of `MiB` megabytes, from the page cache.
void BM_ContentDigest(benchmark::State& state) {
    ScratchFolder folder;
    auto db = Database::open(folder.path() / "digest.sqlite");
    db->exec("CREATE TABLE t (x BLOB); INSERT INTO t VALUES (zeroblob(" + std::to_string(state.range(0) * MiB) +
             ")); PRAGMA wal_checkpoint(TRUNCATE)");
    for (auto _ : state) benchmark::DoNotOptimize(db->contentDigest());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}
BENCHMARK(BM_ContentDigest)->Arg(128)->Iterations(quarn::bench::iterations(20))->Unit(benchmark::kMillisecond);

}  // namespace
