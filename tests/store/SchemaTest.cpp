#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "kit/store/Database.h"
#include "kit/store/Schema.h"
#include "kit/store/Store.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::TempDir;

// The layout of files written before energy and the newer machine figures.
constexpr const char* olderLayout = R"SQL(
CREATE TABLE meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);
CREATE TABLE instance (id INTEGER PRIMARY KEY, pid INTEGER NOT NULL, started_at INTEGER NOT NULL,
    name TEXT NOT NULL, path TEXT, bundle_id TEXT, launchd_label TEXT, attribution_kind TEXT,
    attribution_name TEXT, parent_pid INTEGER, uid INTEGER, first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL, UNIQUE (pid, started_at));
CREATE TABLE sample (ts INTEGER NOT NULL, instance_id INTEGER NOT NULL, footprint INTEGER, rss INTEGER,
    cpu REAL NOT NULL DEFAULT 0, source INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (ts, instance_id)) WITHOUT ROWID;
CREATE TABLE hourly (hour INTEGER NOT NULL, instance_id INTEGER NOT NULL, n INTEGER NOT NULL,
    fp_min INTEGER, fp_avg REAL, fp_max INTEGER, rss_avg REAL, cpu_avg REAL, cpu_max REAL,
    PRIMARY KEY (hour, instance_id)) WITHOUT ROWID;
CREATE TABLE daily (day TEXT NOT NULL, instance_id INTEGER NOT NULL, n INTEGER NOT NULL,
    fp_min INTEGER, fp_avg REAL, fp_max INTEGER, cpu_avg REAL, PRIMARY KEY (day, instance_id)) WITHOUT ROWID;
CREATE TABLE machine (ts INTEGER PRIMARY KEY, cpu REAL, load1 REAL, load5 REAL, load15 REAL,
    mem_total INTEGER, mem_free INTEGER, mem_active INTEGER, mem_inactive INTEGER, mem_wired INTEGER,
    mem_compressed INTEGER, swap_used INTEGER, swap_total INTEGER, pressure INTEGER, procs INTEGER);
)SQL";

// Gets the sqlite3 connection from a short-lived prepared statement, because sqlite3_db_handle
// maps a statement to its connection. The pointer stays valid after the statement is gone, as long
// as db is open, and the trace and authorizer hooks below are set on it.
sqlite3* rawHandle(Database& db) { return sqlite3_db_handle(db.prepare("SELECT 1").rawHandle()); }

std::vector<std::string> columnList(Database& db, const std::string& table) {
    std::vector<std::string> columns;
    // Ordering by cid gives declaration order, with added columns last, so back() is the column
    // added most recently.
    db.query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", {SQLValue::text(table)},
             [&](const Row& row) { columns.push_back(row.text(0)); });
    return columns;
}

// Every column of the schema as "table.column type notnull default pk".
std::vector<std::string> layout(Database& db) {
    std::vector<std::string> lines;
    // Builds one line per column. notnull is quoted because it is a keyword. A missing default
    // becomes '-'. pk is the column's position in the primary key, or 0. For example, "sample.cpu
    // REAL 1 0 0" means NOT NULL, default 0, not part of the key.
    db.query(
        "SELECT m.name || '.' || p.name || ' ' || p.type || ' ' || p.\"notnull\" || ' ' || "
        "coalesce(p.dflt_value, '-') || ' ' || p.pk FROM sqlite_master m, pragma_table_info(m.name) p "
        "WHERE m.type = 'table' ORDER BY m.name, p.cid",
        {}, [&](const Row& row) { lines.push_back(row.text(0)); });
    return lines;
}

TEST(SchemaTest, NewFileHasExactlyTheCurrentLayout) {
    TempDir dir;
    auto db = Database::open(dir / "new.sqlite");
    Schema::migrate(*db);
    // A new file must end at the current version, 3, like an upgraded one.
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 3);

    // Lines are ordered by table name, then column position, so this list also fixes the order of
    // columns within each table, not just which columns exist.
    const std::vector<std::string> expected = {
        "app_change.day TEXT 1 - 1",        "app_change.kind TEXT 1 - 2",
        "app_change.path TEXT 1 - 3",       "app_change.bundle_id TEXT 0 - 0",
        "app_change.name TEXT 1 - 0",       "app_change.detail TEXT 0 - 0",
        "app_snapshot.day TEXT 1 - 1",      "app_snapshot.path TEXT 1 - 2",
        "app_snapshot.bundle_id TEXT 0 - 0", "app_snapshot.name TEXT 1 - 0",
        "app_snapshot.version TEXT 0 - 0",  "app_snapshot.mtime INTEGER 0 - 0",
        "app_snapshot.source TEXT 1 - 0",   "daily.day TEXT 1 - 1",
        "daily.instance_id INTEGER 1 - 2",  "daily.n INTEGER 1 - 0",
        "daily.fp_min INTEGER 0 - 0",       "daily.fp_avg REAL 0 - 0",
        "daily.fp_max INTEGER 0 - 0",       "daily.cpu_avg REAL 0 - 0",
        "daily.energy_avg REAL 0 - 0",      "event.ts INTEGER 1 - 0",
        "event.kind TEXT 1 - 0",            "event.payload TEXT 0 - 0",
        "hourly.hour INTEGER 1 - 1",        "hourly.instance_id INTEGER 1 - 2",
        "hourly.n INTEGER 1 - 0",           "hourly.fp_min INTEGER 0 - 0",
        "hourly.fp_avg REAL 0 - 0",         "hourly.fp_max INTEGER 0 - 0",
        "hourly.rss_avg REAL 0 - 0",        "hourly.cpu_avg REAL 0 - 0",
        "hourly.cpu_max REAL 0 - 0",        "hourly.energy_avg REAL 0 - 0",
        "hourly.energy_max REAL 0 - 0",     "instance.id INTEGER 0 - 1",
        "instance.pid INTEGER 1 - 0",       "instance.started_at INTEGER 1 - 0",
        "instance.name TEXT 1 - 0",         "instance.path TEXT 0 - 0",
        "instance.bundle_id TEXT 0 - 0",    "instance.launchd_label TEXT 0 - 0",
        "instance.attribution_kind TEXT 0 - 0", "instance.attribution_name TEXT 0 - 0",
        "instance.parent_pid INTEGER 0 - 0", "instance.uid INTEGER 0 - 0",
        "instance.first_seen INTEGER 1 - 0", "instance.last_seen INTEGER 1 - 0",
        "machine.ts INTEGER 0 - 1",         "machine.cpu REAL 0 - 0",
        "machine.load1 REAL 0 - 0",         "machine.load5 REAL 0 - 0",
        "machine.load15 REAL 0 - 0",        "machine.mem_total INTEGER 0 - 0",
        "machine.mem_free INTEGER 0 - 0",   "machine.mem_active INTEGER 0 - 0",
        "machine.mem_inactive INTEGER 0 - 0", "machine.mem_wired INTEGER 0 - 0",
        "machine.mem_compressed INTEGER 0 - 0", "machine.swap_used INTEGER 0 - 0",
        "machine.swap_total INTEGER 0 - 0", "machine.pressure INTEGER 0 - 0",
        "machine.procs INTEGER 0 - 0",      "machine.mem_app INTEGER 0 - 0",
        "machine.mem_cached INTEGER 0 - 0", "machine.mem_speculative INTEGER 0 - 0",
        "machine.mem_available INTEGER 0 - 0", "meta.k TEXT 0 - 1",
        "meta.v TEXT 1 - 0",                "note.key TEXT 0 - 1",
        "note.title TEXT 1 - 0",            "note.body TEXT 1 - 0",
        "note.source TEXT 1 'manual' 0",    "note.updated_at INTEGER 1 - 0",
        "sample.ts INTEGER 1 - 1",          "sample.instance_id INTEGER 1 - 2",
        "sample.footprint INTEGER 0 - 0",   "sample.rss INTEGER 0 - 0",
        "sample.cpu REAL 1 0 0",            "sample.energy REAL 1 0 0",
        "sample.source INTEGER 1 0 0",
    };
    EXPECT_EQ(layout(*db), expected);

    std::set<std::string> withoutRowid;
    // Finds WITHOUT ROWID tables by matching the CREATE text kept in sqlite_master.
    db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%WITHOUT ROWID%'", {},
              [&](const Row& row) { withoutRowid.insert(row.text(0)); });
    EXPECT_EQ(withoutRowid, (std::set<std::string>{"app_change", "app_snapshot", "daily", "hourly", "sample"}));

    std::set<std::string> indexes;
    // Indexes made automatically for PRIMARY KEY or UNIQUE have null sql, so only named indexes
    // are listed. Each appears as name(columns), for example idx_sample_instance(instance_id,ts).
    db->query("SELECT name || '(' || (SELECT group_concat(name) FROM pragma_index_info(m.name)) || ')' "
              "FROM sqlite_master m WHERE type = 'index' AND sql IS NOT NULL",
              {}, [&](const Row& row) { indexes.insert(row.text(0)); });
    EXPECT_EQ(indexes, (std::set<std::string>{"idx_event_ts(ts)", "idx_instance_last_seen(last_seen)",
                                               "idx_sample_instance(instance_id,ts)"}));
    // origin 'u' marks an index that comes from a UNIQUE constraint. instance must keep exactly
    // one, for UNIQUE (pid, started_at).
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM pragma_index_list('instance') WHERE \"unique\" = 1 AND origin = 'u'"),
              1);
}

// Each case leaves some of the later columns already in place. Migration must add only the rest
// and must not fail on the ones present.
TEST(SchemaTest, OlderVersionsGainOnlyTheMissingColumns) {
    struct Case {
        const char* name;
        int version;
        const char* extra;  // run after the older layout
    };
    // "Half-way" has every later machine and sample column but still says version 1. The negative
    // and zero versions must still reach 3 with the older tables in place.
    const std::vector<Case> cases = {
        {"version 1 that already has mem_app", 1, "ALTER TABLE machine ADD COLUMN mem_app INTEGER"},
        {"version 1 left half-way", 1,
         "ALTER TABLE machine ADD COLUMN mem_app INTEGER; ALTER TABLE machine ADD COLUMN mem_cached INTEGER; "
         "ALTER TABLE machine ADD COLUMN mem_speculative INTEGER; ALTER TABLE machine ADD COLUMN mem_available INTEGER; "
         "ALTER TABLE sample ADD COLUMN energy REAL NOT NULL DEFAULT 0"},
        {"version 2 whose hourly has energy_avg", 2,
         "ALTER TABLE machine ADD COLUMN mem_app INTEGER; ALTER TABLE machine ADD COLUMN mem_cached INTEGER; "
         "ALTER TABLE machine ADD COLUMN mem_speculative INTEGER; ALTER TABLE machine ADD COLUMN mem_available INTEGER; "
         "ALTER TABLE hourly ADD COLUMN energy_avg REAL"},
        {"a negative version", -4, ""},
        {"version 0 holding tables of the older layout", 0, ""},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's name, since every case runs the same checks.
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto db = Database::open(dir / "old.sqlite");
        db->exec(olderLayout);
        db->exec(c.extra);
        // The version is set last, after the extra ALTERs, so the file looks like one stopped at
        // that version.
        db->exec("PRAGMA user_version = " + std::to_string(c.version));
        Schema::migrate(*db);
        EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 3);
        // 19 is the 15 older machine columns plus mem_app, mem_cached, mem_speculative and
        // mem_available, with mem_available last.
        EXPECT_EQ(columnList(*db, "machine").back(), "mem_available");
        EXPECT_EQ(columnList(*db, "machine").size(), 19u);
        EXPECT_TRUE(Schema::columnNames(*db, "sample").contains("energy"));
        // hourly starts with 9 columns. Adding energy_avg and energy_max once each gives the 11
        // checked below, so a second energy_avg would show up as 12.
        EXPECT_TRUE(Schema::columnNames(*db, "hourly").contains("energy_max"));
        EXPECT_TRUE(Schema::columnNames(*db, "daily").contains("energy_avg"));
        // Each column exists once: no ALTER ran for a column that was there.
        EXPECT_EQ(columnList(*db, "hourly").size(), 11u);
    }
}

TEST(SchemaTest, UnversionedOlderFileCanBeFlushedAfterOpening) {
    TempDir dir;
    {
        // The inner scope closes this connection before Store opens the same file.
        auto db = Database::open(dir / "old.sqlite");
        db->exec(olderLayout);
    }
    Store store(dir / "old.sqlite");
    // Opening the Store must migrate the unversioned file; otherwise the sample row could not hold
    // energy. The flush keeps its one sample, so it returns 1.
    EXPECT_EQ(store.flush(1'700'000'000, {test::process(10, 1000, 64 * test::MiB, 0, 0.5)},
                          test::machineAt(1'700'000'000), 32 * test::MiB, 1.0),
              1);
    EXPECT_EQ(store.db().scalarDouble("SELECT energy FROM sample"), 0.5);
    EXPECT_EQ(store.db().scalarInt("PRAGMA user_version"), 3);
}

// A newer program's file is refused: this one cannot know what its writes
// would break there.
TEST(SchemaTest, NewerVersionIsRefusedAndLeftAsItIs) {
    TempDir dir;
    auto db = Database::open(dir / "newer.sqlite");
    // Version 7 is above 3. The single table lets the check at the end prove nothing was created.
    db->exec("CREATE TABLE machine (ts INTEGER PRIMARY KEY, mem_app INTEGER); PRAGMA user_version = 7");
    try {
        Schema::migrate(*db);
        ADD_FAILURE() << "migrated a newer file";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::open);
        // The refusal is an open-kind DBError whose message names both versions.
        EXPECT_EQ(error.message(), "its schema version 7 is newer than this program's (3); a newer Quarn wrote it");
    }
    // Refusal must leave the file untouched: its version is still 7 and sqlite_master still has
    // only the one table.
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 7);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM sqlite_master"), 1);
}

// Rows of a file written before version 2 take their figures from older
// columns; the check before the update keeps every later open read-only.
TEST(SchemaTest, BackfillRunsOnlyWhenARowNeedsIt) {
    TempDir dir;
    auto db = Database::open(dir / "old.sqlite");
    db->exec(olderLayout);
    // This row lacks the four newer columns, so migration must fill them in. The figures expected
    // for it are checked below.
    db->exec("INSERT INTO machine (ts, mem_free, mem_active, mem_inactive) VALUES (100, 2, 5, 3)");
    db->exec("PRAGMA user_version = 1");

    std::vector<std::string> statements;
    // SQLITE_TRACE_STMT calls the hook as each statement starts. The hook adds that statement's
    // SQL text to the vector passed as context.
    sqlite3_trace_v2(
        rawHandle(*db), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* stmt, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
            if (sql != nullptr) static_cast<std::vector<std::string>*>(context)->push_back(sql);
            return 0;
        },
        &statements);
    // Counts the backfill statements seen so far, found by their UPDATE machine prefix.
    auto updates = [&] {
        return std::count_if(statements.begin(), statements.end(),
                             [](const std::string& sql) { return sql.starts_with("UPDATE machine"); });
    };

    Schema::migrate(*db);
    EXPECT_EQ(updates(), 1);
    // Row 200 is written after migration with all 19 columns in order. Its figures 7, 8, 1, 6 must
    // be left as given.
    db->exec("INSERT INTO machine VALUES (200, 0, 0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 1, 0, 7, 8, 1, 6)");
    db->query("SELECT mem_app, mem_cached, mem_speculative, mem_available FROM machine ORDER BY ts", {},
              [](const Row& row) {
                  const std::vector<int64_t> values = {row.integer(0), row.integer(1), row.integer(2), row.integer(3)};
                  // mem_app of 5 marks the backfilled row at ts 100. Any other row is the one
                  // inserted directly.
                  if (row.integer(0) == 5) {
                      EXPECT_EQ(values, (std::vector<int64_t>{5, 3, 0, 5}));
                  } else {
                      EXPECT_EQ(values, (std::vector<int64_t>{7, 8, 1, 6}));
                  }
              });

    // Every row now has its figures, so a second migrate must not issue another UPDATE and the
    // count stays at 1.
    Schema::migrate(*db);
    EXPECT_EQ(updates(), 1);
    // The hook is cleared before statements is destroyed. statements is declared after db, so it
    // goes first, and any statement db ran after that would otherwise be written into a destroyed
    // vector.
    sqlite3_trace_v2(rawHandle(*db), 0, nullptr, nullptr);
}

// The agent and the app may upgrade the same file at once: the other one
// adds a column between this one's check and its ALTER.
TEST(SchemaTest, ColumnAddedByTheOtherProgramMeanwhileIsAccepted) {
    TempDir dir;
    const auto path = dir / "race.sqlite";
    {
        auto setup = Database::open(path);
        setup->exec(olderLayout);
        setup->exec("PRAGMA user_version = 1");
    }
    // Two connections to one file stand for the two programs.
    auto db = Database::open(path);
    auto other = Database::open(path);
    // Holds the competing connection and a flag so the injection happens only once.
    struct Race {
        Database* other;
        bool done = false;
    } race{other.get()};
    // While this connection compiles its first ALTER, the other adds the column.
    sqlite3_set_authorizer(
        rawHandle(*db),
        [](void* context, int action, const char*, const char*, const char*, const char*) {
            auto* r = static_cast<Race*>(context);
            // The authorizer runs while a statement is being compiled. At this connection's first
            // ALTER, the other connection adds mem_app, so that column is already there when this
            // connection's ALTER for it runs.
            if (action == SQLITE_ALTER_TABLE && !r->done) {
                r->done = true;
                r->other->exec("ALTER TABLE machine ADD COLUMN mem_app INTEGER");
            }
            return SQLITE_OK;
        },
        &race);
    // The duplicate column caused by the other connection must be accepted, not thrown.
    EXPECT_NO_THROW(Schema::migrate(*db));
    // Cleared before race goes out of scope: race is declared after db and is destroyed before it.
    sqlite3_set_authorizer(rawHandle(*db), nullptr, nullptr);
    EXPECT_TRUE(race.done);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 3);
    // 19 columns means mem_app exists once, even though both connections added it.
    EXPECT_EQ(columnList(*db, "machine").size(), 19u);
}

TEST(SchemaTest, AnAlterThatFailsForAnotherReasonIsThrown) {
    TempDir dir;
    auto db = Database::open(dir / "bad.sqlite");
    db->exec(olderLayout);
    // Turning hourly into a view makes its ALTER fail for a reason other than a column already
    // present, so the error must reach the caller.
    db->exec("DROP TABLE hourly; CREATE VIEW hourly AS SELECT 1 AS hour; PRAGMA user_version = 2");
    EXPECT_THROW(Schema::migrate(*db), DBError);
    // The version moves only once its columns exist.
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 2);
}

}  // namespace
}  // namespace quarn
