// The history store's hot paths: the collector's flush every tick and the
// maintenance run every ten minutes. Databases live in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/store/OverwriteCheck.h"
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

// A history of `mib` megabytes (notes with large bodies, written through a
// guest store and folded in), watched as the collector watches its file:
// ticks go to the log through a store over the connection, and the
// collector's check looks after each write.
class LargeHistory {
public:
    explicit LargeHistory(int64_t mib) : file_(folder_.path() / "large.sqlite") {
        {
            Store filler(file_);
            const std::string body(static_cast<std::size_t>(4 * MiB), 'x');
            for (int64_t i = 0; i < mib / 4; ++i) filler.saveNote(Note{"pid:" + std::to_string(i), "f", body, "m", 0});
        }  // the last connection folds the log in
        // As the collector's: the frames it writes are noted as written.
        db_ = Database::open(file_, false, {}, true);
        store_ = std::make_unique<Store>(db_);
        check_ = std::make_unique<OverwriteCheck>(*db_);
    }
    // Ten ticks of 400 processes into the log, each write looked after;
    // the bytes those looks read.
    uint64_t tenTicks() {
        static const auto processes = roster(400);
        uint64_t read = 0;
        for (int i = 0; i < 10; ++i) {
            now_ += 60;
            store_->flush(now_, processes, MachineSample{}, 32 * MiB, 1.0);
            const uint64_t before = check_->bytesRead();
            check_->verdict(*db_);
            read += check_->bytesRead() - before;
        }
        return read;
    }
    Database& db() { return *db_; }
    OverwriteCheck& check() { return *check_; }
    const std::filesystem::path& file() const { return file_; }

private:
    ScratchFolder folder_;
    std::filesystem::path file_;
    std::shared_ptr<Database> db_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<OverwriteCheck> check_;
    int64_t now_ = 1'700'000'000;
};

// A history of 1 GiB (64 MiB in a single run).
const int64_t largeHistoryMiB = quarn::bench::once() ? 64 : 1024;

// The fold of ten ticks' log into the large file, which the look below follows.
void BM_FoldOfTenTicks(benchmark::State& state) {
    LargeHistory history(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        history.tenTicks();
        state.ResumeTiming();
        history.db().foldLog();
        state.PauseTiming();
        history.check().verdict(history.db());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FoldOfTenTicks)->Arg(largeHistoryMiB)->Iterations(quarn::bench::iterations(20))->Unit(benchmark::kMillisecond);

// The collector's looks after ten ticks of its own, before a fold: the
// headers of the frames it wrote, which it noted as it wrote them.
void BM_LooksAfterTenTicks(benchmark::State& state) {
    LargeHistory history(state.range(0));
    uint64_t read = 0;
    for (auto _ : state) {
        read += history.tenTicks();
        state.PauseTiming();
        history.db().foldLog();
        history.check().verdict(history.db());
        state.ResumeTiming();
    }
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LooksAfterTenTicks)->Arg(largeHistoryMiB)->Iterations(quarn::bench::iterations(20))->Unit(benchmark::kMillisecond);

// The collector's look after that fold: the pages the fold wrote and the
// witness, whatever the size of the file. Bytes read per look as a counter.
void BM_LookAfterFold(benchmark::State& state) {
    LargeHistory history(state.range(0));
    uint64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history.tenTicks();
        history.db().foldLog();
        const uint64_t before = history.check().bytesRead();
        state.ResumeTiming();
        benchmark::DoNotOptimize(history.check().verdict(history.db()));
        read += history.check().bytesRead() - before;
    }
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LookAfterFold)->Arg(largeHistoryMiB)->Iterations(quarn::bench::iterations(20))->Unit(benchmark::kMillisecond);

// The look after a `touch` of the large file: its witness alone.
void BM_LookAfterTouch(benchmark::State& state) {
    LargeHistory history(state.range(0));
    uint64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::last_write_time(history.file(), std::filesystem::file_time_type::clock::now());
        const uint64_t before = history.check().bytesRead();
        state.ResumeTiming();
        benchmark::DoNotOptimize(history.check().verdict(history.db()));
        read += history.check().bytesRead() - before;
    }
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LookAfterTouch)->Arg(largeHistoryMiB)->Iterations(quarn::bench::iterations(50))->Unit(benchmark::kMillisecond);

}  // namespace
