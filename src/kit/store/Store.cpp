#include "kit/store/Store.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "kit/store/ClockReckoning.h"
#include "kit/store/EarlierNotes.h"
#include "kit/store/Schema.h"
#include "kit/text/Fmt.h"
#include "kit/support/ControlText.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "kit/support/SpareRoom.h"
#include "platform/TextUtil.h"
#include "platform/LocalTime.h"

namespace quarn {
namespace {

// An unchanged process is written again only after this many seconds.
constexpr int64_t instanceRefreshSeconds = 300;
// Above this many entries, or above three times the processes of the last
// flush and 64 (after a burst of processes), the cache keeps only the
// processes of the last flush.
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
// Keeps the smaller of the stored value and the new one (both days).
constexpr const char* lowerMetaSQL =
    "INSERT INTO meta (k, v) VALUES (?1, ?2) ON CONFLICT (k) DO UPDATE SET v = excluded.v WHERE excluded.v < v";

constexpr const char* saveNoteSQL =
    "INSERT OR REPLACE INTO note (key, title, body, source, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* noteSQL = "SELECT key, title, body, source, updated_at, rowid FROM note WHERE key = ?1";
constexpr const char* updateNoteSQL =
    "UPDATE note SET title = ?1, body = ?2, source = ?3, updated_at = ?4 WHERE rowid = ?5";
// A copy of the row of ?1 under the key ?2, with the title ?3 and the
// source ?4, unless ?2 has a row already.
constexpr const char* keepNoteForSQL =
    "INSERT OR IGNORE INTO note (key, title, body, source, updated_at) "
    "SELECT ?2, ?3, body, ?4, updated_at FROM note WHERE key = ?1";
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

// Rows stamped after ?1 by a clock that was ?2 seconds ahead, moved back to
// when they were written. A row whose place is taken is dropped with what
// is still stamped after ?1; roll-ups of the hours and days after ?1 are
// dropped and made again from the moved samples.
constexpr const char* earliestFutureSampleSQL = "SELECT MIN(ts) FROM sample WHERE ts > ?1";
constexpr const char* moveSamplesBackSQL = "UPDATE OR IGNORE sample SET ts = ts - ?2 WHERE ts > ?1";
constexpr const char* dropFutureSamplesSQL = "DELETE FROM sample WHERE ts > ?1";
constexpr const char* moveMachineBackSQL = "UPDATE OR IGNORE machine SET ts = ts - ?2 WHERE ts > ?1";
constexpr const char* dropFutureMachineSQL = "DELETE FROM machine WHERE ts > ?1";
constexpr const char* moveEventsBackSQL = "UPDATE event SET ts = ts - ?2 WHERE ts > ?1";
constexpr const char* moveFirstSeenBackSQL = "UPDATE instance SET first_seen = first_seen - ?2 WHERE first_seen > ?1";
constexpr const char* moveLastSeenBackSQL = "UPDATE instance SET last_seen = last_seen - ?2 WHERE last_seen > ?1";
constexpr const char* dropFutureHoursSQL = "DELETE FROM hourly WHERE hour > ?1";
// Days after today (local dates, compared as text).
constexpr const char* dropFutureDaysSQL = "DELETE FROM daily WHERE day > ?1";
constexpr const char* dropFutureSnapshotsSQL = "DELETE FROM app_snapshot WHERE day > ?1";
constexpr const char* dropFutureChangesSQL = "DELETE FROM app_change WHERE day > ?1";

constexpr const char* watermarkKey = "hourly_watermark";
constexpr const char* dailyDayKey = "daily_rollup_day";
constexpr const char* clockKey = "clock_reckoning";
// The earliest inventory day stored in the reversible form
// (control_text::stored); the days before it were stored with the log's
// escape, which wrote a control and the same characters written out alike.
constexpr const char* inventoryFormDayKey = "inventory_stored_form_day";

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

// A text that came from outside the program (a process name, a desktop
// entry's Name, a package version, a path, a label), as the history keeps it:
// control and bidirectional characters escaped as the log writes them, so no
// stored value breaks a line, clears a terminal or turns a row around where
// it is shown, and a backslash doubled where it would read as such an
// escape, so two different texts are never kept as one
// (control_text::stored). Markup is kept as text; whoever shows it shows it
// as such.
SQLValue outsideText(std::string_view value) { return SQLValue::text(control_text::stored(value)); }

std::optional<std::string> fromStored(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return control_text::fromStored(*value);
}

SQLValue optOutsideText(const std::optional<std::string>& value) {
    return value ? outsideText(*value) : SQLValue::null();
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
        outsideText(sample.name),
        optOutsideText(sample.path),
        isApp ? outsideText(owner.key) : SQLValue::null(),
        isJob ? outsideText(owner.key) : SQLValue::null(),
        SQLValue::text(std::string(attribution_kind::rawValue(owner.kind))),
        outsideText(owner.display),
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

// The sidecar files SQLite keeps beside a database file.
constexpr const char* sidecarSuffixes[] = {"-wal", "-shm", "-journal"};
// A new database is made under its name + this + a random number.
constexpr std::string_view draftMarker = ".new-";

void removeDatabaseFiles(const std::filesystem::path& file) {
    std::error_code ignored;
    // The file last: while it is there, a draft's lock still tells who made it.
    for (const char* suffix : sidecarSuffixes) std::filesystem::remove(file.string() + suffix, ignored);
    std::filesystem::remove(file, ignored);
}

// A new database appears at its path whole: it is made under another name
// with all its tables, then linked into place. Neither a reader nor an
// agent killed half-way ever leaves a file without tables at the path. A
// file that appeared there meanwhile (the other program made it) wins; on a
// file system without links the file is made in place as before. While the
// draft is being made its maker holds its lock, so a collector starting
// meanwhile leaves it alone (see removeStaleDrafts).
void createWhole(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error) || error) return;
    std::random_device random;
    const std::filesystem::path draft = path.string() + std::string(draftMarker) + std::to_string(random());
    {
        const FileLock claim = FileLock::create(draft);
        if (!claim.held()) throw DBError::open("unable to open database file").withSystemError(claim.error());
        try {
            auto db = Database::open(draft);
            Schema::migrate(*db);
        } catch (...) {
            // The connection is closed by now; the claim goes after the files.
            removeDatabaseFiles(draft);
            throw;
        }
    }  // closing folded the log back into the file and removed it; then the claim went
    std::filesystem::create_hard_link(draft, path, error);
    removeDatabaseFiles(draft);
}

// "quarn.sqlite.new-123", "quarn.sqlite.new-123-wal": the draft's own name
// (without a sidecar suffix) when `name` is a draft of the database `base`
// or one of its sidecars; empty otherwise.
std::string draftOf(const std::string& name, const std::string& base) {
    const std::string prefix = base + std::string(draftMarker);
    if (!name.starts_with(prefix)) return {};
    std::string_view rest = std::string_view(name).substr(prefix.size());
    for (const std::string_view suffix : sidecarSuffixes) {
        if (rest.ends_with(suffix)) {
            rest.remove_suffix(suffix.size());
            break;
        }
    }
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return {};
    return prefix + std::string(rest);
}

// Drafts of `path` that a program killed while making the file left behind:
// those whose lock is free (nobody is making them), with their sidecars,
// and sidecars whose draft is gone.
void removeStaleDrafts(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string base = path.filename().string();
    std::error_code error;
    std::set<std::string> drafts;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string draft = draftOf(it->path().filename().string(), base);
        if (!draft.empty()) drafts.insert(draft);
    }
    for (const std::string& draft : drafts) {
        const std::filesystem::path file = folder / draft;
        std::error_code status;
        const auto type = std::filesystem::symlink_status(file, status).type();
        if (type == std::filesystem::file_type::regular && !FileLock::isFree(file)) continue;  // being made
        if (type == std::filesystem::file_type::directory) continue;
        removeDatabaseFiles(file);
    }
}

// Opens and upgrades the file; every failure as one openFile error. With
// `locked`, the file opened must be the one whose lock is held: a name
// given to another file in the meantime is not written. With
// `noteWrittenFrames` (the collector, for its overwrite check) the frames
// the connection writes to its log are noted as they are written.
std::shared_ptr<Database> openHistory(const std::filesystem::path& path,
                                      const std::optional<fs::FileIdentity>& locked, bool noteWrittenFrames) {
    try {
        // The version and the tables are checked before the connection
        // switches the file to the write-ahead log, so neither a newer file
        // nor another program's database is ever written.
        auto db = Database::open(path, false, [&](Database& opened) {
            if (locked) {
                const auto state = fs::fileState(opened.openedFile());
                if (!state || state->identity != *locked) {
                    throw DBError::open("another file took its place while it was being opened");
                }
            }
            Schema::refuseNewer(opened);
            Schema::refuseForeign(opened);
        }, noteWrittenFrames);
        Schema::migrate(*db);
        return db;
    } catch (const DBError& error) {
        throw DBError::openFile(path.string(), openFailure(error));
    }
}

// The last note row an earlier version may have saved in the earlier form;
// when that cannot be read, every row may be.
int64_t lastEarlierNote(Database& db) {
    try {
        return earlier_notes::lastEarlierRow(db);
    } catch (const DBError& error) {
        Log::debug(std::string("Notes of earlier versions looked up in either form for now: ") + error.what());
        return std::numeric_limits<int64_t>::max();
    }
}

}  // namespace

// Around a write of the collector's store: refuses it when the file
// changed since the store's last write (a fold on its way could put the
// log into content that is not the store's; the change is left for
// change() to report), and notes the file's state when the write ends,
// however it ends: a commit may fold the log back into the file.
class Store::OwnWrite {
public:
    explicit OwnWrite(Store& store) : store_(store) {
        if (!store_.check_ || !store_.db_) return;
        if (store_.written() == OverwriteCheck::Verdict::holds) return;
        throw std::runtime_error("The history database " + store_.path_.string() +
                                 " changed under the collector since its last write, or the collector cannot "
                                 "tell whether it did; nothing more is written before it is opened again");
    }
    ~OwnWrite() { store_.written(); }
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;

private:
    Store& store_;
};

Store::Store(const std::filesystem::path& path, const Clock& clock, const Folders& folders)
    : Store(path, Role::guest, clock, folders) {}

Store::Store(const std::filesystem::path& path, Role role, const Clock& clock, const Folders& folders)
    : path_(path), role_(role), folders_(folders), clock_(clock) {
    // SQLite would open an empty name as a private temporary file, so
    // everything written would be lost without a word.
    if (path.empty()) throw DBError::openFile("", "no database path was given");
    prepareFolders(path, folders);
    if (role_ == Role::collector) removeStaleDrafts(path_);
    open();
}

Store::~Store() {
    if (!db_) return;
    const Change why = change();
    // The log of a file overwritten in place must not be found beside it
    // by the next program that opens it.
    if (why == Change::rewritten) {
        try {
            setAsideLogAndClose();
            if (logSetAside_) Log::error(overwrittenText());
            return;
        } catch (const std::exception& error) {
            Log::error(overwrittenText() + ": " + error.what());
        }
    }
    // An index that would have every program read the file cut short is not
    // left behind for the next one.
    if (why == Change::uncertain) setAsideStaleIndex();
    // The log of a file that moved or was overwritten, or that the collector
    // is in doubt about, must not be folded into what is at the path now,
    // nor removed by its name.
    if (why != Change::none) db_->skipCheckpointOnClose();
    db_.reset();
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
    try {
        createWhole(path_);
    } catch (const DBError& error) {
        throw DBError::openFile(path_.string(), openFailure(error));
    }
    if (role_ == Role::collector) lockFile();
    db_ = openHistory(path_, lock_ ? lock_->identity() : std::nullopt, role_ == Role::collector);
    addQueryFunctions(*db_);
    // Only the collector folds the log back: a fold by another program
    // would change the file under the collector without its knowing.
    if (role_ == Role::guest) db_->exec("PRAGMA wal_autocheckpoint=0");
    lastEarlierNote_ = lastEarlierNote(*db_);
    openedFile_ = db_->openedFile();
    const auto state = fs::fileState(openedFile_);
    openedIdentity_ = state ? std::optional(state->identity) : std::nullopt;
    walFile_ = fs::fileIdentity(openedFile_.string() + "-wal");
    shmFile_ = fs::fileIdentity(openedFile_.string() + "-shm");
    if (role_ == Role::collector) check_.emplace(*db_);
}

void Store::lockFile() {
    const auto state = fs::fileState(path_);
    // Overwritten in place: the file, and so its lock, is the same. (A
    // second lock of the same file would be refused, even to this process.)
    if (lock_ && state && lock_->identity() == state->identity) return;
    FileLock lock = FileLock::tryAcquire(path_);
    if (lock.held()) {
        // The old file's connection is closed already, so letting its lock
        // go drops no lock of a connection.
        lock_ = std::move(lock);
        return;
    }
    lock_.reset();
    if (lock.heldElsewhere()) {
        // The holder is named when the system's table of locks tells it.
        const auto holder = FileLock::holderPID(path_);
        const std::string who = holder ? "another collector (pid " + std::to_string(*holder) + ")"
                                       : std::string("another collector");
        throw std::runtime_error(who + " is using " + path_.string());
    }
    const std::string reason = lock.error() == EINVAL ? std::string("it is not a regular file")
                                                      : "cannot lock it (" + systemReason(lock.error()) + ")";
    throw DBError::openFile(path_.string(), reason);
}

OverwriteCheck::Verdict Store::written() const {
    if (!check_ || !db_) return OverwriteCheck::Verdict::holds;
    return check_->verdict(*db_);
}

bool Store::ownLogFiles() const {
    return fs::fileIdentity(openedFile_.string() + "-wal") == walFile_ &&
           fs::fileIdentity(openedFile_.string() + "-shm") == shmFile_;
}

bool Store::copiedOverWithOwnBytes(const std::optional<fs::FileState>& atPath) const {
    if (!check_ || !atPath || openedFile_ != path_) return false;
    // A FIFO or a device in its place is never opened.
    if (static_cast<int64_t>(atPath->size) != db_->openFileSize()) return false;
    // The log and shared memory at the path must still be the ones this
    // connection writes, or they are not the store's to keep.
    if (!ownLogFiles()) return false;
    // A file another collector made and writes is that collector's.
    if (!FileLock::isFree(path_)) return false;
    try {
        // A connection of its own reads nothing but the bytes, and takes no
        // lock of the file.
        const auto other = Database::open(path_, true);
        return check_->holdsSameBytes(*db_, *other);
    } catch (const DBError&) {
        return false;
    }
}

Store::Store(std::shared_ptr<Database> db, const Clock& clock) : db_(std::move(db)), clock_(clock) {
    Schema::migrate(*db_);
    addQueryFunctions(*db_);
    lastEarlierNote_ = lastEarlierNote(*db_);
}

Database& Store::db() const {
    if (!db_) throw DBError::openFile(path_.string(), "the connection was closed and could not be opened again");
    return *db_;
}

Store::Change Store::change() const {
    // A store that could not open the file again after a doubt is still in doubt.
    if (!db_) return closedAfter_ == Change::uncertain ? Change::uncertain : Change::closed;
    if (path_.empty()) return Change::none;  // made over a connection: nothing to compare with
    const auto atPath = fs::fileState(path_);
    if (db_->fileHasMoved() || !atPath || atPath->identity != openedIdentity_) {
        return copiedOverWithOwnBytes(atPath) ? Change::copiedOver : Change::moved;
    }
    switch (written()) {
        case OverwriteCheck::Verdict::overwritten:
            return Change::rewritten;
        case OverwriteCheck::Verdict::uncertain:
            return Change::uncertain;
        case OverwriteCheck::Verdict::holds:
            break;
    }
    if (!ownLogFiles()) return Change::logReplaced;
    return Change::none;
}

void Store::closeAfter(Change change) {
    if (change == Change::closed || !db_) return;
    if (change == Change::rewritten) {
        setAsideLogAndClose();
        return;
    }
    if (change == Change::uncertain) {
        // What the connection cached is let go with it; nothing is folded,
        // and nothing removed.
        setAsideStaleIndex();
        db_->skipCheckpointOnClose();
        db_.reset();
        return;
    }
    const bool collector = role_ == Role::collector;
    // What the log holds belongs to the file the connection has open (moved
    // away, or still at the path under a deleted log): folded back into it
    // as far as readers let it. Never after the file was overwritten, and
    // never by another store once the collector has opened the file again
    // (the shared memory is no longer the one this connection knows): its
    // fold would then put old pages over newer ones.
    const bool sameSharedMemory = fs::fileIdentity(openedFile_.string() + "-shm") == shmFile_;
    // Nor when the file now at the path holds the very bytes this one had:
    // the log belongs to it, and a fold into the file that is gone would
    // mark in the shared memory as folded what the new file never got.
    const bool fold = change == Change::moved || (change == Change::logReplaced && (collector || sameSharedMemory));
    if (fold) {
        try {
            db_->foldLog();
        } catch (const DBError&) {
            // A reader holds the log; what is left is lost with it.
        }
    }
    // Never left to the close: the last connection folds the log into the
    // file and removes the log by its name, which may be another file's now.
    db_->skipCheckpointOnClose();
    db_.reset();

    std::error_code error;
    const bool mainGone = !std::filesystem::exists(path_, error);
    const auto remove = [&](const std::string& suffix, const std::optional<fs::FileIdentity>& old, bool ifOld,
                            bool ifOther) {
        const std::filesystem::path file = openedFile_.string() + suffix;
        const auto now = fs::fileIdentity(file);
        if (!now) return;
        const bool isOld = now == old;
        if ((isOld && ifOld) || (!isOld && ifOther)) std::filesystem::remove(file, error);
    };
    switch (change) {
        case Change::moved:
            // Another file at the path must never take them for its own.
            remove("-wal", walFile_, true, mainGone);
            remove("-shm", shmFile_, true, mainGone);
            break;
        case Change::logReplaced:
            // Only the collector clears them away; another store opening
            // before it would find them again. A log made against the stale
            // shared memory holds nothing the file can use.
            if (collector) {
                remove("-shm", shmFile_, true, false);
                remove("-wal", walFile_, false, true);
            }
            break;
        case Change::rewritten:
        case Change::copiedOver:
        case Change::uncertain:
        case Change::none:
        case Change::closed:
            break;
    }
}

namespace {

// "20261216T010203Z" for a Unix second: a stamp for a file name.
std::string fileStamp(int64_t unixSeconds) {
    std::string stamp = Log::stamp(unixSeconds);
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    return stamp;
}

// The longest file name taken where the file system does not tell.
constexpr std::size_t usualLongestName = 255;
// Names tried for one file set aside before the set-aside gives up.
constexpr int asideNameTries = 100;

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string cutTo(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The name `file` + suffix + "." + word + "-" + stamp, with "-2", "-3", ...
// after it while that name is taken, in `file`'s folder and within the
// longest name its file system takes: the file's own name is cut to make
// room, and where even that leaves none, the suffix and word go, the stamp
// stays. Absent, with `failure` set, when no name is free after a bounded
// number of tries or a name cannot be looked up.
std::optional<std::filesystem::path> asideName(const std::filesystem::path& file, const char* suffix,
                                               const std::string& word, const std::string& stamp,
                                               std::string& failure) {
    const std::filesystem::path folder = file.parent_path();
    const std::string own = file.filename().string();
    const std::size_t longest = fs::longestName(folder).value_or(usualLongestName);
    for (int n = 1; n <= asideNameTries; ++n) {
        const std::string count = n > 1 ? "-" + std::to_string(n) : std::string();
        std::string tail = std::string(suffix) + "." + word + "-" + stamp + count;
        if (tail.size() >= longest) tail = "." + stamp + count;
        if (tail.size() >= longest) {
            failure = "no name of at most " + std::to_string(longest) + " bytes is left for it in " + folder.string();
            return std::nullopt;
        }
        const std::filesystem::path name = folder / (cutTo(own, longest - tail.size()) + tail);
        std::error_code error;
        const auto type = std::filesystem::symlink_status(name, error).type();
        if (type == std::filesystem::file_type::not_found) return name;
        if (error) {
            failure = "could not look up " + name.string() + " (" + systemReason(error.value()) + ")";
            return std::nullopt;
        }
    }
    failure = "the names " + file.string() + suffix + "." + word + "-" + stamp + " to -" +
              std::to_string(asideNameTries) + " are all taken";
    return std::nullopt;
}

// Whether the index of an empty log describes another file: its page count
// is not the file's own (its size, or its header's count at bytes 28 to
// 31), so every connection would read the file as that many pages.
bool emptyLogIndexIsStale(Database& db) {
    const auto index = db.logIndex();
    if (!index || index->lastFrame > 0 || index->pages == 0) return false;
    unsigned char header[32] = {};
    const auto size = db.openFileSize();
    if (!size || db.readFile(0, reinterpret_cast<char*>(header), sizeof header) != Database::Read::whole) return true;
    const uint32_t pageSize = header[16] << 8 | header[17];
    const uint32_t pageBytes = pageSize == 1 ? 65536u : pageSize;
    const uint32_t headerPages =
        static_cast<uint32_t>(header[28]) << 24 | header[29] << 16 | header[30] << 8 | header[31];
    if (pageBytes < 512) return true;
    return index->pages != static_cast<uint64_t>(*size) / pageBytes || index->pages != headerPages;
}

}  // namespace

Store::AsideFiles Store::setAside(const std::string& word, bool whileLogEmpty) {
    // New connections wait until this one has closed: one opening between
    // the two renames would build its index from a log that is not its file's.
    db_->holdOffNewConnections();
    const std::string stamp = fileStamp(clock_.nowSeconds());
    struct Move {
        std::filesystem::path from;
        std::filesystem::path to;
    };
    std::vector<Move> moved;
    const auto undo = [&] {
        std::error_code ignored;
        for (const Move& back : moved) std::filesystem::rename(back.to, back.from, ignored);
        db_->letNewConnectionsIn();
    };
    const auto logHoldsFrame = [&] {
        const auto index = db_->logIndex();
        return !index || index->lastFrame > 0;
    };
    // Renamed only while they are still the connection's own. The shared
    // memory goes first: a connection already open that looks for its files
    // meanwhile (the app's) finds them changed and folds nothing back.
    const std::pair<const char*, const std::optional<fs::FileIdentity>*> files[] = {{"-shm", &shmFile_},
                                                                                  {"-wal", &walFile_}};
    AsideFiles aside;
    for (const auto& [suffix, own] : files) {
        // Another program wrote to the log meanwhile: it is not empty any more.
        if (whileLogEmpty && logHoldsFrame()) {
            undo();
            return {};
        }
        const std::filesystem::path file = openedFile_.string() + suffix;
        const auto now = fs::fileIdentity(file);
        if (!now || now != *own) continue;
        std::string failure;
        const auto name = asideName(openedFile_, suffix, word, stamp, failure);
        std::error_code error;
        if (name) std::filesystem::rename(file, *name, error);
        if (name && !error) {
            moved.push_back(Move{file, *name});
            (std::string_view(suffix) == "-wal" ? aside.log : aside.index) = *name;
            continue;
        }
        if (name) {
            failure = "could not rename " + file.string() + " to " + name->string() + " (" +
                      systemReason(error.value()) + ")";
        }
        // Both or neither: a shared memory set aside without its log would
        // let the next connection read the old log again.
        undo();
        throw SetAsideFailed(failure);
    }
    if (moved.empty()) db_->letNewConnectionsIn();
    return aside;
}

void Store::setAsideLogAndClose() {
    logSetAside_ = setAside("overwritten", false).log;
    // Never left to the close: the last connection folds the log into the
    // file and removes the log by its name.
    db_->skipCheckpointOnClose();
    db_.reset();
}

void Store::setAsideStaleIndex() {
    if (!emptyLogIndexIsStale(*db_)) return;
    try {
        const AsideFiles aside = setAside("stale", true);
        staleIndexSetAside_ = aside.index;
        if (!aside.index) return;
        Log::warn("The index of the empty write-ahead log of " + path_.string() +
                  " described another file (one put in its place after its log was emptied); it was set aside as " +
                  aside.index->string() + (aside.log ? ", with the empty log as " + aside.log->string() : "") +
                  ", so that every program builds it again");
    } catch (const SetAsideFailed& error) {
        Log::warn("The index of the empty write-ahead log of " + path_.string() +
                  " describes another file, and could not be set aside (" + error.what() +
                  "); other programs may open the file meanwhile, and it is tried again at the next opening");
    }
}

std::string Store::overwrittenText() const {
    std::string text = "The history database " + path_.string() + " was overwritten by another program";
    if (logSetAside_) {
        text += "; its write-ahead log, which belongs to the content that is gone, was set aside as " +
                logSetAside_->string();
    }
    return text;
}

void Store::reopen() {
    const Change why = change();
    if (path_.empty()) throw DBError::openFile("", "the store was made over a connection and cannot open it again");
    logSetAside_.reset();
    staleIndexSetAside_.reset();
    closeAfter(why);
    if (!db_ && why != Change::closed) closedAfter_ = why;
    // Instance ids of the old file name nothing in the new one, nor in the
    // file a doubt leaves: they are read again.
    instanceCache_.clear();
    check_.reset();
    // The support folders may have gone with the file, as at a first start.
    prepareFolders(path_, folders_);
    open();
    closedAfter_ = Change::none;
}

void Store::refuseNewer() {
    try {
        Schema::refuseNewer(db());
    } catch (const DBError& error) {
        throw DBError::openFile(path_.string(), openFailure(error));
    }
}

bool Store::hasTick(int64_t ts) { return db().scalarInt(hasTickSQL, {SQLValue::integer(ts)}).value_or(0) != 0; }

// --- Flush ---

int64_t Store::flush(int64_t ts, const std::vector<EnrichedProcess>& processes, const MachineSample& machine,
                     int64_t minMemory, double minCPU) {
    const OwnWrite noted(*this);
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
    if (instanceCache_.size() > std::min(instanceCacheLimit, 3 * seen.size() + 64)) {
        std::erase_if(instanceCache_, [&](const auto& entry) { return !seen.contains(entry.first); });
        spare_room::shrinkBuckets(instanceCache_);
    }
    return written;
}

void Store::releaseMemory() noexcept {
    spare_room::shrinkBuckets(instanceCache_);
    if (db_) db_->releaseMemory();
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
        const OwnWrite noted(*this);
        Statement statement = db().prepare(insertEventSQL);
        statement.bind({SQLValue::integer(ts), outsideText(kind), optOutsideText(payload)});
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
        const OwnWrite noted(*this);
        writeMeta(key, value);
    } catch (const std::exception& error) {
        Log::debug(std::string("setMeta failed: ") + error.what());
    }
}

void Store::setMeta(const std::vector<std::pair<std::string, std::string>>& values) noexcept {
    if (values.empty()) return;
    try {
        const OwnWrite noted(*this);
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
    const OwnWrite noted(*this);
    const int64_t now = clock_.nowSeconds();
    const auto found = findNote(note.key);
    db().transaction([&] {
        // An earlier version's row that only this name reads keeps its place
        // and form, so the note keeps one row.
        if (found && found->place.form == earlier_notes::Form::earlier &&
            !earlier_notes::alsoTodaysKey(found->place.key)) {
            using earlier_notes::inForm;
            Statement statement = db().prepare(updateNoteSQL);
            statement.bind({SQLValue::text(inForm(note.title, found->place.form)), SQLValue::text(note.body),
                            SQLValue::text(inForm(note.source, found->place.form)), SQLValue::integer(now),
                            SQLValue::integer(found->rowID)});
            statement.step();
            return;
        }
        // Any other is saved in today's form, in this name's own row; a row
        // from before this version that another name reads too is left to it.
        if (found && found->place.form == earlier_notes::Form::today && found->rowID <= lastEarlierNote_) {
            keepForWrittenOutName(found->place.key);
        }
        Statement statement = db().prepare(saveNoteSQL);
        // The body is the user's own text, line breaks and all; the title
        // names the process.
        statement.bind({outsideText(note.key), outsideText(note.title), SQLValue::text(note.body),
                        outsideText(note.source), SQLValue::integer(now)});
        statement.step();
    });
}

void Store::keepForWrittenOutName(const std::string& todayKey) {
    const auto other = earlier_notes::writtenOutName(todayKey);
    if (!other) return;
    // What the other name read there (the texts as they stand), in a row of
    // its own in today's form; one it has already is what it reads.
    std::optional<std::pair<std::string, std::string>> texts;
    db().query(noteSQL, {SQLValue::text(todayKey)}, [&](const Row& row) { texts.emplace(row.text(1), row.text(3)); });
    if (!texts) return;
    Statement statement = db().prepare(keepNoteForSQL);
    statement.bind({SQLValue::text(todayKey), outsideText(*other), outsideText(texts->first),
                    outsideText(texts->second)});
    statement.step();
}

std::optional<Store::FoundNote> Store::findNote(const std::string& key) {
    for (earlier_notes::Place& place : earlier_notes::placesOf(key)) {
        std::optional<FoundNote> found;
        db().query(noteSQL, {SQLValue::text(place.key)}, [&](const Row& row) {
            // Only a row from before this version may be of the earlier form.
            if (place.form == earlier_notes::Form::earlier && row.integer(5) > lastEarlierNote_) return;
            found = FoundNote{place,
                              Note{key, earlier_notes::fromForm(row.text(1), place.form), row.text(2),
                                   earlier_notes::fromForm(row.text(3), place.form), row.integer(4)},
                              row.integer(5)};
        });
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<Note> Store::note(const std::string& key) {
    auto found = findNote(key);
    if (!found) return std::nullopt;
    return std::move(found->note);
}

std::vector<Note> Store::allNotes() {
    std::vector<Note> notes;
    db().query(allNotesSQL, {}, [&](const Row& row) {
        notes.push_back(Note{control_text::fromStored(row.text(0)), control_text::fromStored(row.text(1)),
                             row.text(2), control_text::fromStored(row.text(3)), row.integer(4)});
    });
    return notes;
}

// --- Software inventory ---

bool Store::inventoryInEarlierForm(const std::string& day) {
    const auto first = readMeta(inventoryFormDayKey);
    return !first || day < *first;
}

std::vector<AppSnapshotRow> Store::matchEarlierForm(const std::vector<AppSnapshotRow>& previous,
                                                    const std::vector<AppSnapshotRow>& current) {
    std::unordered_map<std::string, std::vector<std::size_t>> byEarlierPath;
    for (std::size_t i = 0; i < current.size(); ++i) byEarlierPath[control_text::escaped(current[i].path)].push_back(i);
    std::vector<AppSnapshotRow> rows;
    rows.reserve(previous.size());
    for (const auto& row : previous) {
        const auto found = byEarlierPath.find(row.path);
        if (found == byEarlierPath.end()) {
            rows.push_back(row);
            continue;
        }
        if (found->second.size() > 1) {
            // The row stood for several of today's items and kept what one
            // of them had: none of them can be said to have changed.
            for (const std::size_t i : found->second) rows.push_back(current[i]);
            continue;
        }
        const AppSnapshotRow& today = current[found->second.front()];
        AppSnapshotRow same{today.path, fromStored(row.bundleID), control_text::fromStored(row.name),
                            fromStored(row.version), row.mtime, control_text::fromStored(row.source)};
        if (row.version && today.version && control_text::escaped(*today.version) == *row.version) {
            same.version = today.version;
        }
        rows.push_back(std::move(same));
    }
    return rows;
}

std::optional<std::string> Store::previousSnapshotDay(const std::string& before) {
    std::optional<std::string> day;
    db().query(previousSnapshotDaySQL, {SQLValue::text(before)}, [&](const Row& row) { day = row.textOrNil(0); });
    return day;
}

std::vector<AppSnapshotRow> Store::appSnapshot(const std::string& day) {
    std::vector<AppSnapshotRow> rows;
    if (inventoryInEarlierForm(day)) {
        db().query(appSnapshotSQL, {SQLValue::text(day)}, [&](const Row& row) {
            rows.push_back(AppSnapshotRow{row.text(0), row.textOrNil(1), row.text(2), row.textOrNil(3), row.integer(4),
                                          row.text(5), true});
        });
        return rows;
    }
    db().query(appSnapshotSQL, {SQLValue::text(day)}, [&](const Row& row) {
        rows.push_back(AppSnapshotRow{control_text::fromStored(row.text(0)), fromStored(row.textOrNil(1)),
                                      control_text::fromStored(row.text(2)), fromStored(row.textOrNil(3)),
                                      row.integer(4), control_text::fromStored(row.text(5))});
    });
    return rows;
}

void Store::saveAppSnapshot(const std::string& day, const std::vector<AppSnapshotRow>& rows) {
    const OwnWrite noted(*this);
    db().transaction([&] {
        Statement insert = db().prepare(saveSnapshotRowSQL);
        for (const auto& row : rows) {
            insert.bind({SQLValue::text(day), outsideText(row.path), optOutsideText(row.bundleID),
                         outsideText(row.name), optOutsideText(row.version), SQLValue::integer(row.mtime),
                         outsideText(row.source)});
            insert.step();
            insert.reset();
        }
        insert.finalize();
        Statement form = db().prepare(lowerMetaSQL);
        form.bind({SQLValue::text(inventoryFormDayKey), SQLValue::text(day)});
        form.step();
    });
}

void Store::replaceAppChanges(const std::string& day, const std::vector<AppChange>& changes) {
    const OwnWrite noted(*this);
    db().transaction([&] {
        Statement remove = db().prepare(deleteAppChangesSQL);
        remove.bind({SQLValue::text(day)});
        remove.step();
        remove.finalize();
        Statement insert = db().prepare(insertAppChangeSQL);
        for (const auto& change : changes) {
            // Texts an earlier version stored are written as they stand.
            const auto text = [&](const std::string& value) {
                return change.asStored ? SQLValue::text(value) : outsideText(value);
            };
            const auto optText = [&](const std::optional<std::string>& value) {
                return value ? text(*value) : SQLValue::null();
            };
            insert.bind({SQLValue::text(day), outsideText(change.kind), text(change.path), optText(change.bundleID),
                         text(change.name), optText(change.detail)});
            insert.step();
            insert.reset();
        }
    });
}

// --- Roll-ups and retention ---

MaintenanceReport Store::maintain(int64_t now, const std::optional<BootClock::Reading>& boot) {
    // Each commit is looked at before and after on its own: one may fold the
    // log (SQLite's automatic fold), and the next then starts it over.
    MaintenanceReport report;
    // A reckoning that cannot be read (busy, failing) ends the run: taken as
    // absent it would trust whatever the clock says.
    const auto stored = readMeta(clockKey);
    const ClockJudgement clock =
        clock_reckoning::judge(now, boot, stored ? ClockReckoning::parse(*stored) : std::nullopt);
    if (clock.returnedFrom > 0) moveBackFutureRows(now, clock.futureAfter, clock.returnedFrom);
    report.rolledUpHours = rollUpHours(now);
    if (clock.ahead > 0) {
        Log::warn(fmt::format("Retention goes by the time that passed ({}): the clock ({}) is {:.1f} days ahead of "
                              "it, and nothing is deleted by it",
                              Log::stamp(clock.next.passed), Log::stamp(now),
                              static_cast<double>(clock.ahead) / 86'400.0));
    }
    const int64_t retentionNow = clock.retentionNow;
    // The daily roll-up (when due), the deletes and the reckoning commit
    // together: two transactions a run instead of one per step, as the log
    // takes every commit's pages again. A failure undoes them all; the next
    // run repeats them.
    {
        const OwnWrite noted(*this);
        db().transaction([&] {
            report.rolledUpDays = rollUpDays(now, retentionNow);
            report.deletedSamples = deleteOlderThan(deleteSamplesSQL, retentionNow - sampleRetention);
            report.deletedHourly = deleteOlderThan(deleteHourlySQL, retentionNow - hourlyRetention);
            deleteOlderThan(deleteMachineSQL, retentionNow - machineRetention);
            writeMeta(clockKey, clock.next.text());
        });
    }
    const OwnWrite noted(*this);
    try {
        db().foldLog();
    } catch (const DBError&) {
        // Readers may hold the log; the next run folds back what is left.
    }
    return report;
}

void Store::moveBackFutureRows(int64_t now, int64_t after, int64_t lead) {
    const OwnWrite noted(*this);
    int64_t moved = 0;
    db().transaction([&] {
        const std::vector<SQLValue> range = {SQLValue::integer(after), SQLValue::integer(lead)};
        const auto earliest = db().scalarInt(earliestFutureSampleSQL, {SQLValue::integer(after)});
        const auto run = [&](const char* sql, std::vector<SQLValue> values) {
            Statement statement = db().prepare(sql);
            statement.bind(values);
            statement.step();
            return static_cast<int64_t>(db().changes());
        };
        moved = run(moveSamplesBackSQL, range);
        run(dropFutureSamplesSQL, {SQLValue::integer(after)});
        run(moveMachineBackSQL, range);
        run(dropFutureMachineSQL, {SQLValue::integer(after)});
        run(moveEventsBackSQL, range);
        run(moveFirstSeenBackSQL, range);
        run(moveLastSeenBackSQL, range);
        run(dropFutureHoursSQL, {SQLValue::integer(after)});
        const std::string today = Fmt::day(now);
        for (const char* sql : {dropFutureDaysSQL, dropFutureSnapshotsSQL, dropFutureChangesSQL}) {
            run(sql, {SQLValue::text(today)});
        }
        // The hours the samples moved into are rolled up again from there.
        if (earliest && *earliest > 0) {
            const int64_t from = std::min((*earliest - lead) / 3600 * 3600, now / 3600 * 3600);
            const auto stored = readMeta(watermarkKey);
            const auto watermark = stored ? text::parseInt64(*stored) : std::nullopt;
            if (!watermark || *watermark > from) writeMeta(watermarkKey, std::to_string(from));
        }
    });
    // Flush times of the cache came from the clock that was ahead.
    instanceCache_.clear();
    Log::warn(fmt::format("The clock came back from {:.1f} days ahead: {} samples stamped after {} were moved back "
                          "by that much, to when they were written, with their machine rows and events",
                          static_cast<double>(lead) / 86'400.0, moved, Log::stamp(after)));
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
    const OwnWrite noted(*this);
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

int64_t Store::rollUpDays(int64_t now, int64_t retentionNow) {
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
    deleteOlderThan(deleteUnsampledInstancesSQL, retentionNow - sampleRetention);
    return written;
}

int64_t Store::deleteOlderThan(const std::string& sql, int64_t limit) {
    Statement statement = db().prepare(sql);
    statement.bind({SQLValue::integer(limit)});
    statement.step();
    return db().changes();
}

}  // namespace quarn
