#include "kit/store/Store.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "kit/store/Schema.h"
#include "kit/text/Fmt.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/TextUtil.h"
#include "platform/LocalTime.h"

namespace quarn {
namespace {

// An unchanged process is written again only after this many seconds.
constexpr int64_t instanceRefreshSeconds = 300;
// Above this many entries the cache keeps only the processes of the last flush.
constexpr std::size_t instanceCacheLimit = 20'000;
// A process drawing at least this many watts is always worth a sample.
constexpr double keepEnergyWatts = 0.05;
// The daily roll-up rewrites this many local days before today.
constexpr int dailyWindowDays = 30;

constexpr const char* upsertInstanceSQL =
    "INSERT INTO instance (pid, started_at, name, path, bundle_id, launchd_label, attribution_kind, "
    "attribution_name, parent_pid, uid, first_seen, last_seen) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
    "ON CONFLICT (pid, started_at) DO UPDATE SET name = excluded.name, "
    "path = COALESCE(excluded.path, instance.path), bundle_id = excluded.bundle_id, "
    "launchd_label = excluded.launchd_label, attribution_kind = excluded.attribution_kind, "
    "attribution_name = excluded.attribution_name, parent_pid = excluded.parent_pid, uid = excluded.uid, "
    "last_seen = excluded.last_seen "
    "RETURNING id";

constexpr const char* insertSampleSQL =
    "INSERT OR REPLACE INTO sample (ts, instance_id, footprint, rss, cpu, energy, source) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

constexpr const char* upsertMachineSQL =
    "INSERT OR REPLACE INTO machine (ts, cpu, load1, load5, load15, mem_total, mem_free, mem_active, "
    "mem_inactive, mem_wired, mem_compressed, swap_used, swap_total, pressure, procs, mem_app, mem_cached, "
    "mem_speculative, mem_available) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

constexpr const char* insertEventSQL = "INSERT INTO event (ts, kind, payload) VALUES (?1, ?2, ?3)";
constexpr const char* setMetaSQL = "INSERT OR REPLACE INTO meta (k, v) VALUES (?1, ?2)";
constexpr const char* readMetaSQL = "SELECT v FROM meta WHERE k = ?1";

constexpr const char* saveNoteSQL =
    "INSERT OR REPLACE INTO note (key, title, body, source, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* noteSQL = "SELECT key, title, body, source, updated_at FROM note WHERE key = ?1";
constexpr const char* allNotesSQL = "SELECT key, title, body, source, updated_at FROM note ORDER BY key";

constexpr const char* previousSnapshotDaySQL = "SELECT MAX(day) FROM app_snapshot WHERE day < ?1";
constexpr const char* appSnapshotSQL =
    "SELECT path, bundle_id, name, version, mtime, source FROM app_snapshot WHERE day = ?1 ORDER BY name";
constexpr const char* saveSnapshotRowSQL =
    "INSERT OR REPLACE INTO app_snapshot (day, path, bundle_id, name, version, mtime, source) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* deleteAppChangesSQL = "DELETE FROM app_change WHERE day = ?1";
constexpr const char* insertAppChangeSQL =
    "INSERT OR REPLACE INTO app_change (day, kind, path, bundle_id, name, detail) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// Per hour and instance; the aggregates pass over NULLs, so n counts every
// sample while the footprint figures count only samples that have one.
constexpr const char* rollUpHoursSQL =
    "INSERT INTO hourly (hour, instance_id, n, fp_min, fp_avg, fp_max, rss_avg, cpu_avg, cpu_max, "
    "energy_avg, energy_max) "
    "SELECT (ts / 3600) * 3600 AS bucket, instance_id, COUNT(*), MIN(footprint), AVG(footprint), "
    "MAX(footprint), AVG(rss), AVG(cpu), MAX(cpu), AVG(energy), MAX(energy) "
    "FROM sample WHERE ts >= ?1 AND ts <= ?2 GROUP BY bucket, instance_id "
    "ON CONFLICT (hour, instance_id) DO UPDATE SET n = excluded.n, fp_min = excluded.fp_min, "
    "fp_avg = excluded.fp_avg, fp_max = excluded.fp_max, rss_avg = excluded.rss_avg, "
    "cpu_avg = excluded.cpu_avg, cpu_max = excluded.cpu_max, energy_avg = excluded.energy_avg, "
    "energy_max = excluded.energy_max";

// Per local day and instance; every hour weighs the same in the averages.
constexpr const char* rollUpDaysSQL =
    "INSERT OR REPLACE INTO daily (day, instance_id, n, fp_min, fp_avg, fp_max, cpu_avg, energy_avg) "
    "SELECT date(hour, 'unixepoch', 'localtime') AS local_day, instance_id, SUM(n), MIN(fp_min), "
    "AVG(fp_avg), MAX(fp_max), AVG(cpu_avg), AVG(energy_avg) "
    "FROM hourly WHERE hour >= ?1 AND hour < ?2 GROUP BY local_day, instance_id";

constexpr const char* deleteSamplesSQL = "DELETE FROM sample WHERE ts < ?1";
constexpr const char* deleteHourlySQL = "DELETE FROM hourly WHERE hour < ?1";
constexpr const char* deleteMachineSQL = "DELETE FROM machine WHERE ts < ?1";

// Instances of processes that never kept a sample and were not seen for the
// sample retention. The sample check walks the (instance_id, ts) index; the
// hourly and daily tables have no index by instance, so each is read once.
constexpr const char* deleteUnsampledInstancesSQL =
    "DELETE FROM instance WHERE last_seen < ?1 "
    "AND NOT EXISTS (SELECT 1 FROM sample WHERE sample.instance_id = instance.id) "
    "AND id NOT IN (SELECT instance_id FROM hourly) "
    "AND id NOT IN (SELECT instance_id FROM daily)";

constexpr const char* hasTickSQL = "SELECT EXISTS (SELECT 1 FROM machine WHERE ts = ?1)";

constexpr const char* watermarkKey = "hourly_watermark";
constexpr const char* dailyDayKey = "daily_rollup_day";

// A hash of the fields an instance row stores about its process. Compared
// only within one run, never stored.
std::size_t identitySignature(const EnrichedProcess& process) {
    const auto& sample = process.sample;
    const auto& owner = process.attribution;
    std::hash<std::string_view> hashText;
    std::size_t seed = hashText(sample.name);
    hashCombine(seed, sample.path ? 1 : 0);
    if (sample.path) hashCombine(seed, hashText(*sample.path));
    hashCombine(seed, std::hash<int32_t>{}(sample.ppid));
    hashCombine(seed, std::hash<uint32_t>{}(sample.uid));
    hashCombine(seed, hashText(attribution_kind::rawValue(owner.kind)));
    hashCombine(seed, hashText(owner.key));
    hashCombine(seed, hashText(owner.display));
    return seed;
}

bool isKept(const ProcessSample& sample, int64_t minMemory, double minCPU) {
    const auto memory = sample.memory();
    return (memory && *memory >= minMemory) || sample.cpuPercent >= minCPU || sample.energyWatts >= keepEnergyWatts;
}

struct PendingSample {
    int64_t instanceID = 0;             // instance.id of the process
    std::optional<int64_t> footprint;   // bytes
    std::optional<int64_t> rss;         // bytes
    double cpu = 0;                     // percent of one core
    double energy = 0;                  // watts
    int32_t source = 0;                 // MetricSource raw value
};

std::vector<SQLValue> instanceValues(const EnrichedProcess& process, int64_t ts) {
    const auto& sample = process.sample;
    const auto& owner = process.attribution;
    using Kind = Attribution::Kind;
    const bool isApp = owner.kind == Kind::app;
    const bool isJob = owner.kind == Kind::agent || owner.kind == Kind::daemon;
    return {
        SQLValue::integer(sample.key.pid),
        SQLValue::integer(sample.key.startedAt),
        SQLValue::text(sample.name),
        SQLValue::optText(sample.path),
        isApp ? SQLValue::text(owner.key) : SQLValue::null(),
        isJob ? SQLValue::text(owner.key) : SQLValue::null(),
        SQLValue::text(std::string(attribution_kind::rawValue(owner.kind))),
        SQLValue::text(owner.display),
        SQLValue::integer(sample.ppid),
        SQLValue::integer(sample.uid),
        SQLValue::integer(ts),
        SQLValue::integer(ts),
    };
}

// Writes the kept samples in instance order, which keeps the writes to the
// sample index local. Returns the number of rows written.
int64_t insertSamples(Statement& insert, int64_t ts, std::vector<PendingSample>& pending) {
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingSample& a, const PendingSample& b) { return a.instanceID < b.instanceID; });
    for (const auto& row : pending) {
        insert.bind({SQLValue::integer(ts), SQLValue::integer(row.instanceID), SQLValue::optInt(row.footprint),
                     SQLValue::optInt(row.rss), SQLValue::real(row.cpu), SQLValue::real(row.energy),
                     SQLValue::integer(row.source)});
        insert.step();
        insert.reset();
    }
    return static_cast<int64_t>(pending.size());
}

Note readNote(const Row& row) {
    return Note{row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4)};
}

// The local midnight `days` calendar days before the local midnight `midnight`.
std::optional<int64_t> localMidnightBefore(int64_t midnight, int days) {
    auto local = localtime::fromUnix(midnight);
    if (!local) return std::nullopt;
    local->day -= days;
    local->hour = 0;
    local->minute = 0;
    local->second = 0;
    return localtime::toUnix(*local);
}

// SQLite's message, with the system's reason when the failure had one.
std::string openFailure(const DBError& error) {
    if (error.systemError() == 0) return error.message();
    return error.message() + " (" + systemReason(error.systemError()) + ")";
}

void removeDatabaseFiles(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix, ignored);
}

// A new database appears at its path whole: it is made under another name
// with all its tables, then linked into place. Neither a reader nor an
// agent killed half-way ever leaves a file without tables at the path. A
// file that appeared there meanwhile (the other program made it) wins; on a
// file system without links the file is made in place as before.
void createWhole(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error) || error) return;
    std::random_device random;
    const std::filesystem::path draft = path.string() + ".new-" + std::to_string(random());
    try {
        {
            auto db = Database::open(draft);
            Schema::migrate(*db);
        }  // closing folds the log back into the file and removes it
        std::filesystem::create_hard_link(draft, path, error);
    } catch (...) {
        removeDatabaseFiles(draft);
        throw;
    }
    removeDatabaseFiles(draft);
}

// Opens and upgrades the file; every failure as one openFile error.
std::shared_ptr<Database> openHistory(const std::filesystem::path& path) {
    try {
        createWhole(path);
        // The version and the tables are checked before the connection
        // switches the file to the write-ahead log, so neither a newer file
        // nor another program's database is ever written.
        auto db = Database::open(path, false, [](Database& opened) {
            Schema::refuseNewer(opened);
            Schema::refuseForeign(opened);
        });
        Schema::migrate(*db);
        return db;
    } catch (const DBError& error) {
        throw DBError::openFile(path.string(), openFailure(error));
    }
}

}  // namespace

Store::Store(const std::filesystem::path& path, const Clock& clock, const Folders& folders)
    : path_(path), clock_(clock) {
    prepareFolders(path, folders);
    open();
}

void Store::prepareFolders(const std::filesystem::path& path, const Folders& folders) {
    try {
        Paths::migrateLegacyDataIfNeeded(folders);
        Paths::ensureDirectories(folders);
    } catch (const std::filesystem::filesystem_error& error) {
        throw DBError::openFile(path.string(), "cannot create the folder " + error.path1().string() + " (" +
                                                   systemReason(error.code().value()) + ")");
    }
}

void Store::open() {
    db_ = openHistory(path_);
    walFile_ = fs::fileIdentity(path_.string() + "-wal");
    shmFile_ = fs::fileIdentity(path_.string() + "-shm");
}

Store::Store(std::shared_ptr<Database> db, const Clock& clock) : db_(std::move(db)), clock_(clock) {
    Schema::migrate(*db_);
}

Database& Store::db() const {
    if (!db_) throw DBError::openFile(path_.string(), "the connection was closed and could not be opened again");
    return *db_;
}

bool Store::needsReopen() const { return !db_ || db_->fileHasMoved(); }

void Store::reopen() {
    // Closing the last connection folds the log back into the old file and
    // removes the log; a connection of another program may keep it, and a
    // new file at the path must never take it for its own.
    db_.reset();
    // Instance ids of the old file name nothing in the new one.
    instanceCache_.clear();
    if (path_.empty()) throw DBError::openFile("", "the store was made over a connection and cannot open it again");
    std::error_code error;
    const bool mainGone = !std::filesystem::exists(path_, error);
    const auto removeIfOld = [&](const std::string& suffix, const std::optional<fs::FileIdentity>& old) {
        const std::filesystem::path file = path_.string() + suffix;
        const auto now = fs::fileIdentity(file);
        if (now && (mainGone || now == old)) std::filesystem::remove(file, error);
    };
    removeIfOld("-wal", walFile_);
    removeIfOld("-shm", shmFile_);
    open();
}

bool Store::hasTick(int64_t ts) { return db().scalarInt(hasTickSQL, {SQLValue::integer(ts)}).value_or(0) != 0; }

// --- Flush ---

int64_t Store::flush(int64_t ts, const std::vector<EnrichedProcess>& processes, const MachineSample& machine,
                     int64_t minMemory, double minCPU) {
    std::unordered_set<ProcKey> seen;
    seen.reserve(processes.size());
    // Cache entries this flush creates or refreshes: they name rows that a
    // rollback takes away, and SQLite hands a rolled-back row id to the next
    // new instance, so they must not outlive a failed flush.
    std::vector<ProcKey> touched;
    int64_t written = 0;
    try {
        db().transaction([&] {
            Statement upsert = db().prepare(upsertInstanceSQL);
            Statement insert = db().prepare(insertSampleSQL);
            std::vector<PendingSample> pending;
            for (const auto& process : processes) {
                seen.insert(process.sample.key);
                const auto id = instanceID(upsert, process, ts, touched);
                if (!id || !isKept(process.sample, minMemory, minCPU)) continue;
                const auto& sample = process.sample;
                pending.push_back({*id, sample.footprint, sample.rss, sample.cpuPercent, sample.energyWatts,
                                   metric_source::rawValue(sample.source)});
            }
            written = insertSamples(insert, ts, pending);
            upsertMachine(db(), machine);
            upsert.finalize();
            insert.finalize();
        });
    } catch (...) {
        for (const auto& key : touched) instanceCache_.erase(key);
        throw;
    }
    if (instanceCache_.size() > instanceCacheLimit) {
        std::erase_if(instanceCache_, [&](const auto& entry) { return !seen.contains(entry.first); });
    }
    return written;
}

std::optional<int64_t> Store::instanceID(Statement& upsert, const EnrichedProcess& process, int64_t ts,
                                         std::vector<ProcKey>& touched) {
    const ProcKey& key = process.sample.key;
    const std::size_t signature = identitySignature(process);
    if (const auto found = instanceCache_.find(key); found != instanceCache_.end()) {
        const auto& entry = found->second;
        // A flush time before seenAt (the clock was set back) counts as fresh.
        if (entry.signature == signature && ts - entry.seenAt < instanceRefreshSeconds) return entry.id;
    }
    upsert.reset();
    upsert.bind(instanceValues(process, ts));
    if (!upsert.step()) return std::nullopt;
    const int64_t id = upsert.integer(0);
    upsert.reset();
    instanceCache_[key] = InstanceCacheEntry{id, ts, signature};
    touched.push_back(key);
    return id;
}

void Store::upsertMachine(Database& db, const MachineSample& machine) {
    Statement statement = db.prepare(upsertMachineSQL);
    statement.bind({
        SQLValue::integer(machine.ts),
        SQLValue::real(machine.cpuBusy),
        SQLValue::real(machine.load1),
        SQLValue::real(machine.load5),
        SQLValue::real(machine.load15),
        SQLValue::integer(machine.memTotal),
        SQLValue::integer(machine.memFree),
        SQLValue::integer(machine.memActive),
        SQLValue::integer(machine.memInactive),
        SQLValue::integer(machine.memWired),
        SQLValue::integer(machine.memCompressed),
        SQLValue::integer(machine.swapUsed),
        SQLValue::integer(machine.swapTotal),
        SQLValue::integer(machine.pressure),
        SQLValue::integer(machine.processCount),
        SQLValue::integer(machine.memApp),
        SQLValue::integer(machine.memCached),
        SQLValue::integer(machine.memSpeculative),
        SQLValue::integer(machine.memAvailable),
    });
    statement.step();
}

// --- Events and settings ---

void Store::insertEvent(int64_t ts, const std::string& kind, const std::optional<std::string>& payload) noexcept {
    try {
        Statement statement = db().prepare(insertEventSQL);
        statement.bind({SQLValue::integer(ts), SQLValue::text(kind), SQLValue::optText(payload)});
        statement.step();
    } catch (const std::exception& error) {
        Log::debug(std::string("insertEvent failed: ") + error.what());
    }
}

void Store::writeMeta(const std::string& key, const std::string& value) {
    Statement statement = db().prepare(setMetaSQL);
    statement.bind({SQLValue::text(key), SQLValue::text(value)});
    statement.step();
}

void Store::setMeta(const std::string& key, const std::string& value) noexcept {
    try {
        writeMeta(key, value);
    } catch (const std::exception& error) {
        Log::debug(std::string("setMeta failed: ") + error.what());
    }
}

void Store::setMeta(const std::vector<std::pair<std::string, std::string>>& values) noexcept {
    if (values.empty()) return;
    try {
        db().transaction([&] {
            Statement statement = db().prepare(setMetaSQL);
            for (const auto& [key, value] : values) {
                statement.bind({SQLValue::text(key), SQLValue::text(value)});
                statement.step();
                statement.reset();
            }
        });
    } catch (const std::exception& error) {
        Log::debug(std::string("setMeta failed: ") + error.what());
    }
}

std::optional<std::string> Store::readMeta(const std::string& key) {
    std::optional<std::string> value;
    db().query(readMetaSQL, {SQLValue::text(key)}, [&](const Row& row) { value = row.text(0); });
    return value;
}

std::optional<std::string> Store::meta(const std::string& key) noexcept {
    try {
        return readMeta(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// --- Notes ---

void Store::saveNote(const Note& note) {
    Statement statement = db().prepare(saveNoteSQL);
    statement.bind({SQLValue::text(note.key), SQLValue::text(note.title), SQLValue::text(note.body),
                    SQLValue::text(note.source), SQLValue::integer(clock_.nowSeconds())});
    statement.step();
}

std::optional<Note> Store::note(const std::string& key) {
    std::optional<Note> found;
    db().query(noteSQL, {SQLValue::text(key)}, [&](const Row& row) { found = readNote(row); });
    return found;
}

std::vector<Note> Store::allNotes() {
    std::vector<Note> notes;
    db().query(allNotesSQL, {}, [&](const Row& row) { notes.push_back(readNote(row)); });
    return notes;
}

// --- Software inventory ---

std::optional<std::string> Store::previousSnapshotDay(const std::string& before) {
    std::optional<std::string> day;
    db().query(previousSnapshotDaySQL, {SQLValue::text(before)}, [&](const Row& row) { day = row.textOrNil(0); });
    return day;
}

std::vector<AppSnapshotRow> Store::appSnapshot(const std::string& day) {
    std::vector<AppSnapshotRow> rows;
    db().query(appSnapshotSQL, {SQLValue::text(day)}, [&](const Row& row) {
        rows.push_back(AppSnapshotRow{row.text(0), row.textOrNil(1), row.text(2), row.textOrNil(3), row.integer(4),
                                      row.text(5)});
    });
    return rows;
}

void Store::saveAppSnapshot(const std::string& day, const std::vector<AppSnapshotRow>& rows) {
    db().transaction([&] {
        Statement insert = db().prepare(saveSnapshotRowSQL);
        for (const auto& row : rows) {
            insert.bind({SQLValue::text(day), SQLValue::text(row.path), SQLValue::optText(row.bundleID),
                         SQLValue::text(row.name), SQLValue::optText(row.version), SQLValue::integer(row.mtime),
                         SQLValue::text(row.source)});
            insert.step();
            insert.reset();
        }
    });
}

void Store::replaceAppChanges(const std::string& day, const std::vector<AppChange>& changes) {
    db().transaction([&] {
        Statement remove = db().prepare(deleteAppChangesSQL);
        remove.bind({SQLValue::text(day)});
        remove.step();
        remove.finalize();
        Statement insert = db().prepare(insertAppChangeSQL);
        for (const auto& change : changes) {
            insert.bind({SQLValue::text(day), SQLValue::text(change.kind), SQLValue::text(change.path),
                         SQLValue::optText(change.bundleID), SQLValue::text(change.name),
                         SQLValue::optText(change.detail)});
            insert.step();
            insert.reset();
        }
    });
}

// --- Roll-ups and retention ---

MaintenanceReport Store::maintain(int64_t now) {
    MaintenanceReport report;
    report.rolledUpHours = rollUpHours(now);
    // The daily roll-up (when due) and the deletes commit together: two
    // transactions a run instead of one per step, as the log takes every
    // commit's pages again. A failure undoes both; the next run repeats them.
    db().transaction([&] {
        report.rolledUpDays = rollUpDays(now);
        report.deletedSamples = deleteOlderThan(deleteSamplesSQL, now - sampleRetention);
        report.deletedHourly = deleteOlderThan(deleteHourlySQL, now - hourlyRetention);
        deleteOlderThan(deleteMachineSQL, now - machineRetention);
    });
    try {
        db().exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const DBError&) {
        // Readers may hold the log; the next run folds back what is left.
    }
    return report;
}

int64_t Store::rollUpHours(int64_t now) {
    // A watermark that cannot be read (busy, failing) must end the run: taken
    // as absent it would start a 14-day re-roll.
    const auto stored = readMeta(watermarkKey);
    const auto watermark = stored ? text::parseInt64(*stored) : std::nullopt;
    const int64_t hourStart = now / 3600 * 3600;
    // Every run re-rolls the hour of the previous run; a watermark in the
    // future (clock set back) is passed over.
    const int64_t from = std::min(hourStart, watermark.value_or(now - sampleRetention));
    const int64_t rolled = db().transaction([&] {
        Statement statement = db().prepare(rollUpHoursSQL);
        statement.bind({SQLValue::integer(from), SQLValue::integer(now)});
        statement.step();
        const int64_t changed = db().changes();
        writeMeta(watermarkKey, std::to_string(hourStart));
        return changed;
    });
    return rolled;
}

int64_t Store::rollUpDays(int64_t now) {
    // The window holds whole local days only: it ends at the midnight that
    // starts today and begins at a midnight too. A day cut at either end
    // would be written from part of its hours, and a day cut at the start
    // would then leave the window and be kept that way for ever.
    const std::string today = Fmt::day(now);
    if (meta(dailyDayKey) == today) return 0;
    const auto windowEnd = localtime::startOfDay(now);
    const auto windowStart = windowEnd ? localMidnightBefore(*windowEnd, dailyWindowDays) : std::nullopt;
    if (!windowEnd || !windowStart) return 0;
    // Inside the maintenance's transaction: the key moves only with the rows.
    Statement statement = db().prepare(rollUpDaysSQL);
    statement.bind({SQLValue::integer(*windowStart), SQLValue::integer(*windowEnd)});
    statement.step();
    const int64_t written = db().changes();
    statement.finalize();
    writeMeta(dailyDayKey, today);
    deleteOlderThan(deleteUnsampledInstancesSQL, now - sampleRetention);
    return written;
}

int64_t Store::deleteOlderThan(const std::string& sql, int64_t limit) {
    Statement statement = db().prepare(sql);
    statement.bind({SQLValue::integer(limit)});
    statement.step();
    return db().changes();
}

}  // namespace quarn
