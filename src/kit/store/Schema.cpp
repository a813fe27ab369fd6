#include "kit/store/Schema.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "kit/store/Database.h"

namespace quarn::Schema {
namespace {

// Every table and index, each created only when missing.
constexpr const char* creationScript = R"SQL(
CREATE TABLE IF NOT EXISTS meta (
    k TEXT PRIMARY KEY,
    v TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS instance (
    id INTEGER PRIMARY KEY,
    pid INTEGER NOT NULL,
    started_at INTEGER NOT NULL,
    name TEXT NOT NULL,
    path TEXT,
    bundle_id TEXT,
    launchd_label TEXT,
    attribution_kind TEXT,
    attribution_name TEXT,
    parent_pid INTEGER,
    uid INTEGER,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    UNIQUE (pid, started_at)
);
CREATE INDEX IF NOT EXISTS idx_instance_last_seen ON instance (last_seen);
CREATE TABLE IF NOT EXISTS sample (
    ts INTEGER NOT NULL,
    instance_id INTEGER NOT NULL,
    footprint INTEGER,
    rss INTEGER,
    cpu REAL NOT NULL DEFAULT 0,
    energy REAL NOT NULL DEFAULT 0,
    source INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (ts, instance_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_sample_instance ON sample (instance_id, ts);
CREATE TABLE IF NOT EXISTS hourly (
    hour INTEGER NOT NULL,
    instance_id INTEGER NOT NULL,
    n INTEGER NOT NULL,
    fp_min INTEGER,
    fp_avg REAL,
    fp_max INTEGER,
    rss_avg REAL,
    cpu_avg REAL,
    cpu_max REAL,
    energy_avg REAL,
    energy_max REAL,
    PRIMARY KEY (hour, instance_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS daily (
    day TEXT NOT NULL,
    instance_id INTEGER NOT NULL,
    n INTEGER NOT NULL,
    fp_min INTEGER,
    fp_avg REAL,
    fp_max INTEGER,
    cpu_avg REAL,
    energy_avg REAL,
    PRIMARY KEY (day, instance_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS machine (
    ts INTEGER PRIMARY KEY,
    cpu REAL,
    load1 REAL,
    load5 REAL,
    load15 REAL,
    mem_total INTEGER,
    mem_free INTEGER,
    mem_active INTEGER,
    mem_inactive INTEGER,
    mem_wired INTEGER,
    mem_compressed INTEGER,
    swap_used INTEGER,
    swap_total INTEGER,
    pressure INTEGER,
    procs INTEGER,
    mem_app INTEGER,
    mem_cached INTEGER,
    mem_speculative INTEGER,
    mem_available INTEGER
);
CREATE TABLE IF NOT EXISTS app_snapshot (
    day TEXT NOT NULL,
    path TEXT NOT NULL,
    bundle_id TEXT,
    name TEXT NOT NULL,
    version TEXT,
    mtime INTEGER,
    source TEXT NOT NULL,
    PRIMARY KEY (day, path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS app_change (
    day TEXT NOT NULL,
    kind TEXT NOT NULL,
    path TEXT NOT NULL,
    bundle_id TEXT,
    name TEXT NOT NULL,
    detail TEXT,
    PRIMARY KEY (day, kind, path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS note (
    key TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'manual',
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS event (
    ts INTEGER NOT NULL,
    kind TEXT NOT NULL,
    payload TEXT
);
CREATE INDEX IF NOT EXISTS idx_event_ts ON event (ts);
)SQL";

// The schema's indexes, for files that lost one (a copy made by a tool that
// drops indexes, a hand repair): queries name them and fail without them.
struct IndexDefinition {
    const char* name;
    const char* table;
    const char* create;
};
constexpr IndexDefinition indexes[] = {
    {"idx_instance_last_seen", "instance", "CREATE INDEX IF NOT EXISTS idx_instance_last_seen ON instance (last_seen)"},
    {"idx_sample_instance", "sample", "CREATE INDEX IF NOT EXISTS idx_sample_instance ON sample (instance_id, ts)"},
    {"idx_event_ts", "event", "CREATE INDEX IF NOT EXISTS idx_event_ts ON event (ts)"},
};

// A column that a later version added to a table of an earlier one.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* alter;
};

// The tables of the history, the only ones a never-versioned file of an
// earlier Quarn may hold.
constexpr const char* ownTables[] = {"meta",   "instance",     "sample",     "hourly", "daily",
                                     "machine", "app_snapshot", "app_change", "note",   "event"};

// Version 2: the machine's newer memory figures.
constexpr AddedColumn version2Columns[] = {
    {"machine", "mem_app", "ALTER TABLE machine ADD COLUMN mem_app INTEGER"},
    {"machine", "mem_cached", "ALTER TABLE machine ADD COLUMN mem_cached INTEGER"},
    {"machine", "mem_speculative", "ALTER TABLE machine ADD COLUMN mem_speculative INTEGER"},
    {"machine", "mem_available", "ALTER TABLE machine ADD COLUMN mem_available INTEGER"},
};

// Version 3: energy.
constexpr AddedColumn version3Columns[] = {
    {"sample", "energy", "ALTER TABLE sample ADD COLUMN energy REAL NOT NULL DEFAULT 0"},
    {"hourly", "energy_avg", "ALTER TABLE hourly ADD COLUMN energy_avg REAL"},
    {"hourly", "energy_max", "ALTER TABLE hourly ADD COLUMN energy_max REAL"},
    {"daily", "energy_avg", "ALTER TABLE daily ADD COLUMN energy_avg REAL"},
};

// Rows written before version 2 take their newer figures from the older
// columns. Checked first, so an open finds nothing to do without the write lock.
constexpr const char* needsBackfill = "SELECT EXISTS (SELECT 1 FROM machine WHERE mem_app IS NULL)";
constexpr const char* backfill =
    "UPDATE machine SET mem_app = COALESCE(mem_app, mem_active), "
    "mem_cached = COALESCE(mem_cached, mem_inactive), "
    "mem_speculative = COALESCE(mem_speculative, 0), "
    "mem_available = COALESCE(mem_available, mem_free + mem_inactive) "
    "WHERE mem_app IS NULL";

// Adds each column the table lacks. When the ALTER fails because the other
// program added the same column a moment earlier, the column is there and
// the step carries on; any other failure is thrown.
void addMissingColumns(Database& db, std::span<const AddedColumn> columns) {
    for (const auto& added : columns) {
        if (columnNames(db, added.table).contains(added.column)) continue;
        try {
            db.exec(added.alter);
        } catch (const DBError&) {
            if (!columnNames(db, added.table).contains(added.column)) throw;
        }
    }
}

// Looked up first, so an open whose indexes are all there writes nothing.
void createMissingIndexes(Database& db) {
    std::set<std::string> present;
    std::set<std::string> tables;
    db.query("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'table')", {}, [&](const Row& row) {
        (row.text(0) == "index" ? present : tables).insert(row.text(1));
    });
    for (const auto& index : indexes) {
        // A file of an older layout may lack the table too; it has no use for the index then.
        if (!present.contains(index.name) && tables.contains(index.table)) db.exec(index.create);
    }
}

int64_t storedVersion(Database& db) { return db.scalarInt("PRAGMA user_version").value_or(0); }

void backfillMachineRows(Database& db) {
    try {
        if (db.scalarInt(needsBackfill).value_or(0) == 0) return;
        db.exec(backfill);
    } catch (const DBError&) {
        // Older rows only lack derived figures; the next open tries again.
    }
}

}  // namespace

std::set<std::string> columnNames(Database& db, const std::string& table) {
    std::set<std::string> names;
    db.query("SELECT name FROM pragma_table_info(?1)", {SQLValue::text(table)},
             [&](const Row& row) { names.insert(row.text(0)); });
    return names;
}

// The upgrade steps below end at this version.
static_assert(version == 3);

void refuseNewer(Database& db) {
    const int64_t current = storedVersion(db);
    if (current <= version) return;
    throw DBError::open("its schema version " + std::to_string(current) + " is newer than this program's (" +
                        std::to_string(version) + "); a newer Quarn wrote it");
}

void refuseForeign(Database& db) {
    if (storedVersion(db) != 0) return;
    std::vector<std::string> found;
    db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
             "ORDER BY name",
             {}, [&](const Row& row) { found.push_back(row.text(0)); });
    if (found.empty()) return;
    for (const auto& table : found) {
        if (std::find(std::begin(ownTables), std::end(ownTables), table) != std::end(ownTables)) return;
    }
    std::string named;
    for (std::size_t i = 0; i < found.size() && i < 3; ++i) named += (i > 0 ? ", " : "") + found[i];
    if (found.size() > 3) named += ", …";
    throw DBError::open("it holds another program's tables (" + named + "), none of Quarn's history");
}

void migrate(Database& db) {
    refuseNewer(db);
    refuseForeign(db);
    const int64_t current = storedVersion(db);
    if (current == 0) {
        db.exec(creationScript);
        // A never-versioned file may already hold tables of an older
        // layout, which the script leaves as they are.
        addMissingColumns(db, version2Columns);
        addMissingColumns(db, version3Columns);
        db.exec("PRAGMA user_version = 3");
    } else if (current < 2) {
        addMissingColumns(db, version2Columns);
        db.exec("PRAGMA user_version = 2");
        addMissingColumns(db, version3Columns);
        db.exec("PRAGMA user_version = 3");
    } else if (current == 2) {
        addMissingColumns(db, version3Columns);
        db.exec("PRAGMA user_version = 3");
    }
    createMissingIndexes(db);
    backfillMachineRows(db);
}

}  // namespace quarn::Schema
