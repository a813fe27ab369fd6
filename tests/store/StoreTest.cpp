#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>

#include "kit/snapshot/SoftwareSnapshotter.h"
#include "kit/store/Store.h"
#include "kit/text/Fmt.h"
#include "kit/support/ControlText.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/fakes/FakeClock.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::machineAt;
using test::MiB;
using test::process;
using test::TempDir;

constexpr int64_t T0 = 1'700'000'000;
constexpr int64_t minMemory = 32 * MiB;
constexpr double minCPU = 1.0;

class StoreTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock{static_cast<double>(T0)};
    Store store{dir / "quarn.sqlite", clock};

    int64_t flush(int64_t ts, const std::vector<EnrichedProcess>& processes) {
        return store.flush(ts, processes, machineAt(ts), minMemory, minCPU);
    }
    int64_t scalar(const std::string& sql) { return test::count(store.db(), sql); }
    int64_t lastSeen(int32_t pid) {
        return store.db().scalarInt("SELECT last_seen FROM instance WHERE pid = ?1", {SQLValue::integer(pid)}).value_or(-1);
    }
    // The PID of the instance that the sample of `ts` is filed under.
    std::vector<int64_t> samplePIDs(int64_t ts) {
        std::vector<int64_t> pids;
        store.db().query("SELECT i.pid FROM sample s JOIN instance i ON i.id = s.instance_id WHERE s.ts = ?1 ORDER BY i.pid",
                         {SQLValue::integer(ts)}, [&](const Row& row) { pids.push_back(row.integer(0)); });
        return pids;
    }
};

TEST_F(StoreTest, KeepTestDecidesWhichProcessesGetASample) {
    struct Case {
        int32_t pid;
        std::optional<int64_t> footprint;
        std::optional<int64_t> rss;
        double cpu;
        double watts;
        bool kept;
    };
    const std::vector<Case> cases = {
        {1, std::nullopt, 40 * MiB, 0, 0, true},         // resident size stands in for the footprint
        {2, std::nullopt, std::nullopt, 0.5, 0.04, false},
        {3, std::nullopt, std::nullopt, 1.0, 0, true},   // CPU exactly at the threshold
        {4, std::nullopt, std::nullopt, 0, 0.05, true},  // power exactly at the threshold
        {5, 32 * MiB, std::nullopt, 0, 0, true},         // memory exactly at the threshold
        {6, 31 * MiB, 40 * MiB, 0, 0, false},            // the footprint wins over a larger resident size
    };
    std::vector<EnrichedProcess> processes;
    for (const auto& c : cases) {
        auto p = process(c.pid, 1000, c.footprint, c.cpu, c.watts);
        p.sample.rss = c.rss;
        processes.push_back(p);
    }
    EXPECT_EQ(flush(T0, processes), 4);
    EXPECT_EQ(samplePIDs(T0), (std::vector<int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(scalar("SELECT count(*) FROM instance"), 6);  // every process has its instance row
}

TEST_F(StoreTest, SampleRowHoldsTheMeasuredFigures) {
    auto p = process(7, 1000, std::nullopt, 2.5, 0.75);
    p.sample.rss = 48 * MiB;
    p.sample.source = MetricSource::psRSS;
    flush(T0, {p});
    int rows = 0;
    store.db().query("SELECT ts, footprint, rss, cpu, energy, source FROM sample", {}, [&](const Row& row) {
        ++rows;
        EXPECT_EQ(row.integer(0), T0);
        EXPECT_EQ(row.intOrNil(1), std::nullopt);
        EXPECT_EQ(row.integer(2), 48 * MiB);
        EXPECT_EQ(row.real(3), 2.5);
        EXPECT_EQ(row.real(4), 0.75);
        EXPECT_EQ(row.integer(5), 1);
    });
    EXPECT_EQ(rows, 1);
}

TEST_F(StoreTest, InstanceRowCarriesTheIdentityAndOwner) {
    auto app = process(20, 1500);
    app.sample.ppid = 77;
    app.attribution = Attribution{Attribution::Kind::app, "com.example.editor", "Editor", "/Applications/Editor.app", {}};
    flush(T0, {app});

    auto later = app;
    later.sample.path.reset();  // the path could not be read this time
    later.attribution = Attribution{Attribution::Kind::daemon, "com.example.helper", "Helper", std::nullopt, {}};
    flush(T0 + 60, {later});

    int rows = 0;
    store.db().query(
        "SELECT id, pid, started_at, name, path, bundle_id, launchd_label, attribution_kind, attribution_name, "
        "parent_pid, uid, first_seen, last_seen FROM instance",
        {}, [&](const Row& row) {
            ++rows;
            EXPECT_EQ(row.integer(0), 1);
            EXPECT_EQ(row.integer(1), 20);
            EXPECT_EQ(row.integer(2), 1500);
            EXPECT_EQ(row.text(3), "proc20");
            EXPECT_EQ(row.textOrNil(4), "/usr/bin/proc20");  // kept when a flush has none
            EXPECT_EQ(row.textOrNil(5), std::nullopt);        // no longer an app
            EXPECT_EQ(row.textOrNil(6), "com.example.helper");
            EXPECT_EQ(row.text(7), "daemon");
            EXPECT_EQ(row.text(8), "Helper");
            EXPECT_EQ(row.integer(9), 77);
            EXPECT_EQ(row.integer(10), 501);
            EXPECT_EQ(row.integer(11), T0);
            EXPECT_EQ(row.integer(12), T0 + 60);
        });
    EXPECT_EQ(rows, 1);
}

TEST_F(StoreTest, UnchangedProcessIsWrittenAgainOnlyAfterFiveMinutes) {
    const auto p = process(30, 1000);
    flush(T0, {p});
    flush(T0 + 60, {p});
    EXPECT_EQ(lastSeen(30), T0);
    EXPECT_EQ(scalar("SELECT count(*) FROM sample"), 2);
    flush(T0 + 299, {p});
    EXPECT_EQ(lastSeen(30), T0);
    flush(T0 + 300, {p});
    EXPECT_EQ(lastSeen(30), T0 + 300);
}

TEST_F(StoreTest, IdentityChangeIsWrittenAtTheNextFlush) {
    struct Case {
        const char* name;
        std::function<void(EnrichedProcess&)> change;
    };
    const std::vector<Case> cases = {
        {"owner's display name", [](EnrichedProcess& p) { p.attribution.display = "Renamed"; }},
        {"parent PID", [](EnrichedProcess& p) { p.sample.ppid = 99; }},
        {"user ID", [](EnrichedProcess& p) { p.sample.uid = 0; }},
        {"path appears", [](EnrichedProcess& p) { p.sample.path = "/opt/other"; }},
        {"kind", [](EnrichedProcess& p) { p.attribution.kind = Attribution::Kind::agent; }},
    };
    int32_t pid = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = process(++pid, 1000);
        flush(T0, {p});
        c.change(p);
        flush(T0 + 60, {p});
        EXPECT_EQ(lastSeen(pid), T0 + 60);
    }
}

TEST_F(StoreTest, FlushTimeGoingBackCountsAsFresh) {
    const auto p = process(50, 1000);
    flush(T0, {p});
    flush(T0 - 3600, {p});
    EXPECT_EQ(lastSeen(50), T0);
    flush(T0 + 299, {p});
    EXPECT_EQ(lastSeen(50), T0);
    flush(T0 + 300, {p});
    EXPECT_EQ(lastSeen(50), T0 + 300);
}

TEST_F(StoreTest, FlushWithoutKeptSamplesStillWritesTheMachine) {
    EXPECT_EQ(flush(T0, {process(60, 1000, 1 * MiB)}), 0);
    EXPECT_EQ(flush(T0 + 60, {}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM sample"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM machine"), 2);
}

TEST_F(StoreTest, SecondFlushOfTheSameTimeReplacesItsRows) {
    flush(T0, {process(70, 1000, 100 * MiB), process(71, 1000, 100 * MiB)});
    auto machine = machineAt(T0);
    machine.swapUsed = 12345;
    EXPECT_EQ(store.flush(T0, {process(70, 1000, 200 * MiB)}, machine, minMemory, minCPU), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM sample"), 2);
    EXPECT_EQ(scalar("SELECT footprint FROM sample s JOIN instance i ON i.id = s.instance_id WHERE i.pid = 70"),
              200 * MiB);
    EXPECT_EQ(scalar("SELECT count(*) FROM machine"), 1);
    EXPECT_EQ(scalar("SELECT swap_used FROM machine"), 12345);
}

TEST_F(StoreTest, MachineRowHoldsEveryFigure) {
    MachineSample m;
    m.ts = T0;
    m.cpuBusy = 42.5;
    m.load1 = 1.25;
    m.load5 = 2.5;
    m.load15 = 3.75;
    int64_t next = 1;
    for (int64_t* field : {&m.memTotal, &m.memFree, &m.memActive, &m.memInactive, &m.memWired, &m.memCompressed,
                           &m.swapUsed, &m.swapTotal, &m.memApp, &m.memCached, &m.memSpeculative, &m.memAvailable}) {
        *field = next++ * MiB;
    }
    m.pressure = 4;
    m.processCount = 412;
    store.flush(T0, {}, m, minMemory, minCPU);
    std::vector<double> stored;
    store.db().query(
        "SELECT ts, cpu, load1, load5, load15, mem_total, mem_free, mem_active, mem_inactive, mem_wired, "
        "mem_compressed, swap_used, swap_total, pressure, procs, mem_app, mem_cached, mem_speculative, "
        "mem_available FROM machine",
        {}, [&](const Row& row) {
            for (int32_t column = 0; column < 19; ++column) stored.push_back(row.real(column));
        });
    const std::vector<double> expected = {T0,      42.5,    1.25,     2.5,      3.75,     1 * MiB,  2 * MiB,
                                          3 * MiB, 4 * MiB, 5 * MiB,  6 * MiB,  7 * MiB,  8 * MiB,  4,
                                          412,     9 * MiB, 10 * MiB, 11 * MiB, 12 * MiB};
    EXPECT_EQ(stored, expected);
}

// SQLite gives the row id of a rolled-back insert to the next new instance;
// a cache entry that survived the rollback would file samples under it.
TEST_F(StoreTest, FailedFlushLeavesNoRowsAndNoCacheEntries) {
    store.db().exec("CREATE TRIGGER fail_machine BEFORE INSERT ON machine WHEN NEW.ts = 1700000000 "
                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    const auto a = process(80, 1000);
    EXPECT_THROW(flush(T0, {a}), DBError);
    EXPECT_EQ(scalar("SELECT count(*) FROM instance"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM sample"), 0);

    flush(T0 + 60, {process(81, 1000)});  // takes the rolled-back row id
    flush(T0 + 120, {a});
    EXPECT_EQ(samplePIDs(T0 + 120), (std::vector<int64_t>{80}));
    EXPECT_EQ(scalar("SELECT count(*) FROM instance"), 2);
}

TEST_F(StoreTest, LargeCacheKeepsOnlyTheLastFlushsProcesses) {
    const auto early = process(1, 1);
    flush(T0, {early});
    std::vector<EnrichedProcess> crowd;
    for (int32_t pid = 2; pid <= 20'001; ++pid) crowd.push_back(process(pid, 1, 1 * MiB));
    flush(T0 + 60, crowd);  // 20001 entries: pruned to this flush's 20000

    flush(T0 + 120, {crowd.front()});
    EXPECT_EQ(lastSeen(2), T0 + 60);  // the big flush's entries stayed
    flush(T0 + 180, {early});
    EXPECT_EQ(lastSeen(1), T0 + 180);  // its entry was dropped, so it was written again
}

// After a burst of processes the cache keeps only those still there: a
// process of the burst that shows again is written again.
TEST_F(StoreTest, AfterABurstTheCacheKeepsOnlyTheLastFlushsProcesses) {
    std::vector<EnrichedProcess> burst;
    for (int32_t pid = 1; pid <= 1'000; ++pid) burst.push_back(process(pid, 1, 1 * MiB));
    flush(T0, burst);
    flush(T0 + 60, {burst.front()});  // 1,000 entries against 3 * 1 + 64
    flush(T0 + 120, {burst.front(), burst.back()});
    EXPECT_EQ(lastSeen(1), T0);          // kept: not written again
    EXPECT_EQ(lastSeen(1'000), T0 + 120);  // dropped, so written again
}

TEST_F(StoreTest, MetaReadsWritesAndNeverThrows) {
    EXPECT_EQ(store.meta("absent"), std::nullopt);
    store.setMeta("tick_ms_last", "12.5");
    store.setMeta("tick_ms_last", "13.0");
    EXPECT_EQ(store.meta("tick_ms_last"), "13.0");
    EXPECT_EQ(scalar("SELECT count(*) FROM meta WHERE k = 'tick_ms_last'"), 1);

    store.db().exec("DROP TABLE meta");
    EXPECT_EQ(store.meta("tick_ms_last"), std::nullopt);
    EXPECT_NO_THROW(store.setMeta("k", "v"));
}

TEST_F(StoreTest, EventsAreAppendedAndFailuresOnlyLogged) {
    store.insertEvent(T0, "agent_start", std::nullopt);
    store.insertEvent(T0 + 5, "terminate", "Safari 812");
    EXPECT_EQ(scalar("SELECT count(*) FROM event WHERE kind = 'agent_start' AND payload IS NULL AND ts = 1700000000"),
              1);
    EXPECT_EQ(scalar("SELECT count(*) FROM event WHERE payload = 'Safari 812'"), 1);

    store.db().exec("DROP TABLE event");
    Log::setVerbose(true);
    EXPECT_NO_THROW(store.insertEvent(T0, "agent_stop", std::nullopt));
    Log::setVerbose(false);
    Log::flush();
    EXPECT_NE(test::readFile(Paths::agentLogURL()).find("[DEBUG] insertEvent failed: SQL prepare failed: no such table: event"),
              std::string::npos);
}

TEST_F(StoreTest, NotesAreReplacedPerKeyAndStampedWithTheClock) {
    store.saveNote(Note{"pid:812", "Safari", "first", "manual", 5});
    clock.advance(90);
    store.saveNote(Note{"pid:812", "Safari", "second", "manual", 5});
    store.saveNote(Note{"pid:1", "launchd", "keep", "manual", 0});
    EXPECT_EQ(scalar("SELECT count(*) FROM note"), 2);
    const auto note = store.note("pid:812");
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->body, "second");
    EXPECT_EQ(note->updatedAt, T0 + 90);
    EXPECT_EQ(store.note("pid:2"), std::nullopt);
    const auto all = store.allNotes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].key, "pid:1");
    EXPECT_EQ(all[1].key, "pid:812");
}

AppSnapshotRow item(const std::string& path, const std::string& name, std::optional<std::string> version) {
    return AppSnapshotRow{path, std::nullopt, name, std::move(version), 0, "Applications"};
}

TEST_F(StoreTest, SoftwareSnapshotsAreStoredPerDay) {
    EXPECT_EQ(store.previousSnapshotDay("2024-05-02"), std::nullopt);
    store.saveAppSnapshot("2024-05-01", {item("/Applications/B.app", "Beta", "1.0")});
    store.saveAppSnapshot("2024-05-02", {item("/Applications/B.app", "Beta", "1.1"),
                                         AppSnapshotRow{"/Applications/A.app", "com.a", "Alpha", std::nullopt, 77, "Applications"}});
    store.saveAppSnapshot("2024-05-02", {item("/Applications/B.app", "Beta", "1.2")});

    EXPECT_EQ(store.previousSnapshotDay("2024-05-02"), "2024-05-01");
    EXPECT_EQ(store.previousSnapshotDay("2024-05-01"), std::nullopt);
    EXPECT_EQ(store.previousSnapshotDay("2024-06-01"), "2024-05-02");

    const auto rows = store.appSnapshot("2024-05-02");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Alpha");
    EXPECT_EQ(rows[0].bundleID, "com.a");
    EXPECT_EQ(rows[0].version, std::nullopt);
    EXPECT_EQ(rows[0].mtime, 77);
    EXPECT_EQ(rows[1].name, "Beta");
    EXPECT_EQ(rows[1].bundleID, std::nullopt);
    EXPECT_EQ(rows[1].version, "1.2");
}

TEST_F(StoreTest, SnapshotIsSavedWholeOrNotAtAll) {
    store.db().exec("CREATE TRIGGER fail_row BEFORE INSERT ON app_snapshot WHEN NEW.name = 'Broken' "
                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_THROW(store.saveAppSnapshot("2024-05-01", {item("/a", "Fine", "1"), item("/b", "Broken", "1")}), DBError);
    EXPECT_EQ(scalar("SELECT count(*) FROM app_snapshot"), 0);
}

TEST_F(StoreTest, AppChangesOfADayAreReplaced) {
    const AppChange added{"1999-01-01", "added", "/Applications/A.app", "com.a", "Alpha", "1.0"};
    const AppChange removed{"1999-01-01", "removed", "/Applications/B.app", std::nullopt, "Beta", std::nullopt};
    store.replaceAppChanges("2024-05-01", {added});
    store.replaceAppChanges("2024-05-02", {added, removed});
    store.replaceAppChanges("2024-05-02", {removed});
    EXPECT_EQ(scalar("SELECT count(*) FROM app_change WHERE day = '2024-05-02'"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM app_change WHERE day = '1999-01-01'"), 0);  // the argument's day is used
    store.replaceAppChanges("2024-05-02", {});
    EXPECT_EQ(scalar("SELECT count(*) FROM app_change WHERE day = '2024-05-02'"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM app_change WHERE day = '2024-05-01'"), 1);
}

// Names, versions, paths and labels come from files any program of the user
// can write. Whichever way they reach the history, no stored text holds a
// control or bidirectional character: each is kept as the escape the log
// writes; markup stays text. A note's body is the user's own typing.
TEST_F(StoreTest, TextsFromOutsideAreStoredWithoutControls) {
    const std::string hostile = std::string("Ed\nit\ror\x1b[2J\0\xC2\x9B\xE2\x80\xAEgnp.exe\xE2\x81\xA6<b>x</b>", 36);
    const std::string stored = "Ed\\nit\\ror\\x1b[2J\\x00\\u009b\\u202egnp.exe\\u2066<b>x</b>";

    EnrichedProcess app = process(300, 1'600'000'000);
    app.sample.name = hostile;
    app.sample.path = "/opt/" + hostile;
    app.attribution = Attribution{Attribution::Kind::app, "org.example." + hostile + ".desktop", hostile, std::nullopt, {}};
    EnrichedProcess job = process(301, 1'600'000'000);
    job.attribution = Attribution{Attribution::Kind::agent, hostile, "Job", std::nullopt, {}};
    flush(T0, {app, job});
    store.insertEvent(T0, "app_added", hostile + " " + hostile);
    store.saveNote(Note{"pid:300", hostile, "line one\nline two", "manual", 0});
    store.saveAppSnapshot("2024-05-01", {AppSnapshotRow{"/snap/" + hostile, hostile, hostile, hostile, 1, "snap"}});
    store.replaceAppChanges("2024-05-01", {AppChange{"2024-05-01", "updated", "/snap/" + hostile, hostile, hostile,
                                                     hostile + " \u2192 " + hostile}});

    struct Column {
        const char* sql;
        std::string expected;
    };
    const Column columns[] = {
        {"SELECT name FROM instance WHERE pid = 300", stored},
        {"SELECT path FROM instance WHERE pid = 300", "/opt/" + stored},
        {"SELECT bundle_id FROM instance WHERE pid = 300", "org.example." + stored + ".desktop"},
        {"SELECT attribution_name FROM instance WHERE pid = 300", stored},
        {"SELECT launchd_label FROM instance WHERE pid = 301", stored},
        {"SELECT payload FROM event WHERE kind = 'app_added'", stored + " " + stored},
        {"SELECT title FROM note", stored},
        {"SELECT body FROM note", "line one\nline two"},
        {"SELECT path FROM app_snapshot", "/snap/" + stored},
        {"SELECT bundle_id FROM app_snapshot", stored},
        {"SELECT name FROM app_snapshot", stored},
        {"SELECT version FROM app_snapshot", stored},
        {"SELECT path FROM app_change", "/snap/" + stored},
        {"SELECT bundle_id FROM app_change", stored},
        {"SELECT name FROM app_change", stored},
        {"SELECT detail FROM app_change", stored + " \u2192 " + stored},
    };
    for (const auto& column : columns) {
        std::optional<std::string> value;
        store.db().query(column.sql, {}, [&](const Row& row) { value = row.text(0); });
        EXPECT_EQ(value, column.expected) << column.sql;
    }
    // A fresh inventory row compares equal with the stored one, read back.
    const AppSnapshotRow fresh{"/snap/" + hostile, hostile, hostile, hostile, 1, "snap"};
    const auto read = store.appSnapshot("2024-05-01");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(std::tie(fresh.path, fresh.bundleID, fresh.name, fresh.version),
              std::tie(read[0].path, read[0].bundleID, read[0].name, read[0].version));
}

// A note is found again under the key it was saved with, whatever the name
// in the key holds: a control, the same characters written out, a bidi
// override. Key and title come back as they were saved.
TEST_F(StoreTest, NotesOnNamesWithControlsAreFoundAgain) {
    const std::string names[] = {"x\ny", "x\\ny", "e\x1b" "z", "e\\x1bz", "\xE2\x80\xAEgnp.exe", "end\\", "plain"};
    int body = 0;
    for (const auto& name : names) {
        store.saveNote(Note{"name:" + name, name, "note " + std::to_string(body++), "manual", 0});
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM note"), static_cast<int64_t>(std::size(names)));
    body = 0;
    for (const auto& name : names) {
        const auto note = store.note("name:" + name);
        ASSERT_TRUE(note.has_value()) << name;
        EXPECT_EQ(note->key, "name:" + name);
        EXPECT_EQ(note->title, name);
        EXPECT_EQ(note->body, "note " + std::to_string(body++));
    }
    const auto all = store.allNotes();
    ASSERT_EQ(all.size(), std::size(names));
    for (const auto& note : all) EXPECT_EQ(note.key, "name:" + note.title);
}

// Notes the versions before kept: the earliest under the log's escape alone
// (a control and the same characters written out alike), the one before
// this in today's form. Nothing in a row tells which of them saved it,
// whatever day it was saved on against the first inventory the later one
// took (on the day of the upgrade, or none at all): each note is found
// once under its name, read as that version showed it, and saving it again
// keeps one row. A key that fits two names (`tab\there` written out, and
// "tab", a tab and "here") is found under both, and a note saved on one of
// them leaves the other its note.
TEST_F(StoreTest, NotesTheVersionsBeforeKeptAreFoundOnceUnderTheirNames) {
    const std::string names[] = {"C:\\windows\\notepad.exe", "tab\\there", "a\ttab"};
    // Names whose key in today's form an earlier row of the names above fits.
    const std::string withControls[] = {"C:\\windows\notepad.exe", "tab\there"};
    enum class Writer { earliest, before };
    struct Case {
        const char* name;
        Writer writer;
        std::optional<std::string> firstInventory;  // the day the version before first took one
        std::string savedOn;                        // the note's day
    };
    const std::string upgradeDay = Fmt::day(T0);
    const std::string dayBefore = Fmt::day(T0 - 86'400);
    const std::string dayAfter = Fmt::day(T0 + 86'400);
    const Case cases[] = {
        {"the earliest version, no inventory", Writer::earliest, std::nullopt, dayBefore},
        {"the earliest version, before the first inventory", Writer::earliest, upgradeDay, dayBefore},
        {"the version before, no inventory", Writer::before, std::nullopt, upgradeDay},
        {"the version before, on the day of its first inventory", Writer::before, upgradeDay, upgradeDay},
        {"the version before, a day before its first inventory", Writer::before, upgradeDay, dayBefore},
        {"the version before, a day after its first inventory", Writer::before, dayBefore, upgradeDay},
        {"the version before, on the day it took the upgrade day's inventory", Writer::before, upgradeDay,
         upgradeDay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const auto file = caseDir / "quarn.sqlite";
        {
            Store before(file, clock);
            if (c.firstInventory) {
                before.db().query("INSERT INTO meta (k, v) VALUES ('inventory_stored_form_day', ?1)",
                                  {SQLValue::text(*c.firstInventory)}, [](const Row&) {});
            }
            const int64_t savedAt = c.savedOn == dayBefore ? T0 - 86'400 : c.savedOn == dayAfter ? T0 + 86'400 : T0;
            int body = 0;
            for (const auto& name : names) {
                const std::string key = "name:" + name;
                const auto form = [&](const std::string& text) {
                    return c.writer == Writer::earliest ? control_text::escaped(text) : control_text::stored(text);
                };
                before.db().query(
                    "INSERT INTO note (key, title, body, source, updated_at) VALUES (?1, ?2, ?3, 'manual', ?4)",
                    {SQLValue::text(form(key)), SQLValue::text(form(name)), SQLValue::text("note " + std::to_string(body++)),
                     SQLValue::integer(savedAt)},
                    [](const Row&) {});
            }
            // As the version before left the file: without this version's mark.
            before.db().exec("DELETE FROM meta WHERE k IN ('notes_last_earlier_row', 'notes_stored_form')");
        }
        Store upgraded(file, clock);
        int body = 0;
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            const auto note = upgraded.note("name:" + name);
            if (!note) {
                ADD_FAILURE() << "not found";
                continue;
            }
            EXPECT_EQ(note->key, "name:" + name);
            EXPECT_EQ(note->title, name);
            EXPECT_EQ(note->body, "note " + std::to_string(body++));
        }
        EXPECT_EQ(test::count(upgraded.db(), "SELECT count(*) FROM note"), static_cast<int64_t>(std::size(names)));
        // A note saved on a name with a control whose key an earlier row
        // fits takes nothing from the name written out.
        for (const auto& name : withControls) upgraded.saveNote(Note{"name:" + name, name, "control", "manual", 0});
        body = 0;
        for (const auto& name : names) {
            const auto note = upgraded.note("name:" + name);
            EXPECT_EQ(note ? note->body : "none", "note " + std::to_string(body++)) << name;
        }
        for (const auto& name : names) upgraded.saveNote(Note{"name:" + name, name, "again " + name, "manual", 0});
        // Saved again, each note keeps its one row.
        const int64_t rows = test::count(upgraded.db(), "SELECT count(*) FROM note");
        for (const auto& name : names) upgraded.saveNote(Note{"name:" + name, name, "again " + name, "manual", 0});
        EXPECT_EQ(test::count(upgraded.db(), "SELECT count(*) FROM note"), rows);
        Store later(file, clock);
        for (const auto& name : names) {
            const auto note = later.note("name:" + name);
            EXPECT_EQ(note ? note->body : "none", "again " + name) << name;
        }
        for (const auto& name : withControls) {
            const auto note = later.note("name:" + name);
            EXPECT_EQ(note ? note->body : "none", "control") << name;
        }
    }
}

// The earliest versions' row under a key that fits two names is found
// under both; saved for one of them, the other keeps what it read. Rows
// saved since are of today's form: a line feed's note is not the
// written-out name's, nor the other way round.
TEST_F(StoreTest, AnEarlierKeyThatFitsTwoNamesIsFoundUnderBoth) {
    TempDir earlierDir;
    {
        Store before(earlierDir / "quarn.sqlite", clock);
        before.db().exec("INSERT INTO note (key, title, body, source, updated_at) "
                         "VALUES ('name:x\\ny', 'x\\ny', 'earlier', 'manual', 1)");
        before.db().exec("DELETE FROM meta WHERE k IN ('notes_last_earlier_row', 'notes_stored_form')");
    }
    Store earlier(earlierDir / "quarn.sqlite", clock);
    ASSERT_TRUE(earlier.note("name:x\\ny"));
    ASSERT_TRUE(earlier.note("name:x\ny"));
    EXPECT_EQ(earlier.note("name:x\\ny")->title, "x\\ny");
    EXPECT_EQ(earlier.note("name:x\ny")->title, "x\ny");
    earlier.saveNote(Note{"name:x\\ny", "x\\ny", "again", "manual", 0});
    EXPECT_EQ(earlier.note("name:x\\ny")->body, "again");
    EXPECT_EQ(earlier.note("name:x\ny")->body, "earlier");
    earlier.saveNote(Note{"name:x\ny", "x\ny", "line feed", "manual", 0});
    EXPECT_EQ(earlier.note("name:x\\ny")->body, "again");
    EXPECT_EQ(earlier.note("name:x\ny")->body, "line feed");
    EXPECT_EQ(test::count(earlier.db(), "SELECT count(*) FROM note"), 2);

    store.saveNote(Note{"name:x\ny", "x\ny", "line feed", "manual", 0});
    EXPECT_FALSE(store.note("name:x\\ny"));
    store.saveNote(Note{"name:x\\ny", "x\\ny", "written out", "manual", 0});
    EXPECT_EQ(scalar("SELECT count(*) FROM note"), 2);
    EXPECT_EQ(store.note("name:x\ny")->body, "line feed");
    EXPECT_EQ(store.note("name:x\\ny")->body, "written out");
}

AppSnapshotRow agent(const std::string& label, const std::string& program) {
    return AppSnapshotRow{"/home/u/Library/LaunchAgents/" + label + ".plist", label, label, program, 5, "launchagent"};
}

// Launch agents named with a control and with the same characters written
// out are four items, four rows, read back as they were.
TEST_F(StoreTest, InventoryKeepsTextsThatTheLogEscapeWritesAlikeApart) {
    const std::vector<AppSnapshotRow> rows = {agent("x\ny", "/bin/a"), agent("x\\ny", "/bin/b"),
                                              agent("e\x1b" "z", "/bin/c"), agent("e\\x1bz", "/bin/d")};
    store.saveAppSnapshot("2024-05-01", rows);
    EXPECT_EQ(scalar("SELECT count(*) FROM app_snapshot"), 4);
    const auto read = store.appSnapshot("2024-05-01");
    ASSERT_EQ(read.size(), 4u);
    for (const auto& row : rows) {
        const auto found = std::find_if(read.begin(), read.end(), [&](const AppSnapshotRow& r) { return r.path == row.path; });
        ASSERT_NE(found, read.end()) << row.path;
        EXPECT_EQ(std::tie(found->bundleID, found->name, found->version), std::tie(row.bundleID, row.name, row.version));
    }
    EXPECT_TRUE(SoftwareSnapshotter::diff(read, rows, "2024-05-02").empty());
}

// The days before the earliest inventory saved in the reversible form are
// in the earlier form; an earlier day saved later (the clock was set back)
// moves that line.
TEST_F(StoreTest, InventoryDaysBeforeTheEarliestSavedOneAreInTheEarlierForm) {
    EXPECT_TRUE(store.inventoryInEarlierForm("2024-05-01"));
    store.saveAppSnapshot("2024-05-02", {agent("a", "/bin/a")});
    EXPECT_TRUE(store.inventoryInEarlierForm("2024-05-01"));
    EXPECT_FALSE(store.inventoryInEarlierForm("2024-05-02"));
    EXPECT_FALSE(store.inventoryInEarlierForm("2024-05-03"));
    store.saveAppSnapshot("2024-05-03", {agent("a", "/bin/a")});
    EXPECT_TRUE(store.inventoryInEarlierForm("2024-05-01"));
    store.saveAppSnapshot("2024-04-01", {agent("a", "/bin/a")});
    EXPECT_FALSE(store.inventoryInEarlierForm("2024-04-01"));
    EXPECT_FALSE(store.inventoryInEarlierForm("2024-05-01"));
    EXPECT_TRUE(store.inventoryInEarlierForm("2024-03-31"));
}

// Yesterday's inventory stored by the earlier version (the log's escape,
// the pairs merged into one row each), today's in the reversible form:
// unchanged items give no change, real changes are still found.
TEST_F(StoreTest, EarlierFormInventoryGivesNoChangeForUnchangedItems) {
    const std::vector<AppSnapshotRow> today = {
        agent("x\ny", "/bin/a\nb"), agent("x\\ny", "/bin/a\\nb"), agent("e\x1b" "z", "/bin/e"),
        agent("e\\x1bz", "/bin/f"), agent("plain", "/bin/p"),
        agent("tab\\tx", "/bin/t\\t"),  // alone: its row in the earlier form reads back as a tab
        agent("my\\x2dtool", "/bin/m"),
        agent("new\\nitem", "/bin/n"),  // added today
        agent("moved\\n", "/bin/new"),  // its program changed
    };
    std::vector<AppSnapshotRow> yesterday(today.begin(), today.end() - 2);
    yesterday.push_back(agent("moved\\n", "/bin/old"));
    yesterday.push_back(agent("gone\\n", "/bin/g"));  // removed today
    Statement insert = store.db().prepare(
        "INSERT OR REPLACE INTO app_snapshot (day, path, bundle_id, name, version, mtime, source) "
        "VALUES ('2024-05-01', ?1, ?2, ?3, ?4, ?5, ?6)");
    for (const auto& row : yesterday) {
        insert.bind({SQLValue::text(control_text::escaped(row.path)), SQLValue::text(control_text::escaped(*row.bundleID)),
                     SQLValue::text(control_text::escaped(row.name)), SQLValue::text(control_text::escaped(*row.version)),
                     SQLValue::integer(row.mtime), SQLValue::text(row.source)});
        insert.step();
        insert.reset();
    }
    insert.finalize();
    ASSERT_EQ(scalar("SELECT count(*) FROM app_snapshot"), 7) << "the earlier escape merged the two pairs";

    ASSERT_TRUE(store.inventoryInEarlierForm("2024-05-01"));
    const auto previous = Store::matchEarlierForm(store.appSnapshot("2024-05-01"), today);
    const auto changes = SoftwareSnapshotter::diff(previous, today, "2024-05-02");
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> found;
    for (const auto& change : changes) found.emplace_back(change.kind, change.name, change.detail);
    const decltype(found) expected = {{"added", "new\\nitem", "/bin/n"},
                                      {"updated", "moved\\n", "/bin/old \u2192 /bin/new"},
                                      // What the earlier form cannot tell stays as that day's row has it.
                                      {"removed", "gone\\n", "/bin/g"}};
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(changes.back().asStored);
    EXPECT_FALSE(changes.front().asStored);

    // From today on both days are in the reversible form: still no change,
    // and a removal is a removal, not an update of its look-alike.
    store.saveAppSnapshot("2024-05-02", today);
    EXPECT_FALSE(store.inventoryInEarlierForm("2024-05-02"));
    const auto stored = store.appSnapshot("2024-05-02");
    EXPECT_TRUE(SoftwareSnapshotter::diff(stored, today, "2024-05-03").empty());
    std::vector<AppSnapshotRow> tomorrow = today;
    tomorrow.erase(tomorrow.begin());  // x\ny with the line feed
    const auto removal = SoftwareSnapshotter::diff(stored, tomorrow, "2024-05-03");
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(removal[0].kind, "removed");
    EXPECT_EQ(removal[0].name, "x\ny");
}

TEST(StoreOpeningTest, CreatesTheSupportFoldersAndTheDatabase) {
    TempDir dir;
    const auto folders = Folders::under(dir.path());
    Store store(Paths::databaseURL(folders), Clock::system(), folders);
    EXPECT_TRUE(std::filesystem::is_directory(Paths::logDirectory(folders)));
    EXPECT_TRUE(std::filesystem::exists(Paths::databaseURL(folders)));
    EXPECT_EQ(store.db().scalarInt("PRAGMA user_version"), 3);
}

TEST(StoreOpeningTest, DatabaseElsewhereGetsNoFolderCreated) {
    TempDir dir;
    const auto folders = Folders::under(dir.path());
    EXPECT_THROW(Store(dir / "elsewhere" / "history.sqlite", Clock::system(), folders), DBError);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace quarn
