// The collector's store as the one writer of its file: the file's lock
// whatever name reaches it, a file overwritten in place (a backup copied
// over it) told from one whose time alone was set, a log deleted from under
// it, and the drafts a killed start left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "kit/store/Database.h"
#include "kit/store/Store.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/fakes/FakeClock.h"
#include "store/StoreTestSupport.h"
#include "testlib/ChildProcess.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;
using test::TempDir;

constexpr int64_t now = 1'700'000'000;
using Role = Store::Role;

std::string integrity(Database& db) {
    std::string result;
    db.query("PRAGMA integrity_check", {}, [&](const Row& row) { result += row.text(0); });
    return result;
}

void tick(Store& store, int64_t ts) {
    store.flush(ts, {test::process(10, 1000)}, test::machineAt(ts), 32 * test::MiB, 1.0);
}

// What `cp backup quarn.sqlite`, `cat x > quarn.sqlite` and `rsync
// --inplace` do: new bytes in the same file.
void overwriteInPlace(const fsys::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A database file of its own, whole (its log folded in), with a meta key.
std::string databaseBytes(const fsys::path& file, const std::string& which, int ticks) {
    {
        Store store(file);
        store.setMeta("which", which);
        for (int i = 0; i < ticks; ++i) tick(store, now + 60 * i);
    }  // the last connection folds the log back
    return test::readFile(file);
}

// A file overwritten in place keeps its name and inode: only its state
// tells. The collector's log belongs to the content that is gone; folding
// it into the new one would corrupt it, so the store opens the file again
// without, and the new content is what it then reads and writes.
TEST(CollectorStoreTest, AFileOverwrittenInPlaceIsOpenedAgainWithoutFoldingTheLogIntoIt) {
    struct Case {
        const char* name;
        int backupTicks;  // ticks the restored copy holds
        std::string which;
    };
    const Case cases[] = {
        {"its own backup from earlier", 1, "backup"},
        {"another database", 3, "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        const std::string restored = databaseBytes(dir / "copy.sqlite", c.which, c.backupTicks);
        databaseBytes(file, "live", 0);
        const auto inode = fs::fileState(file)->identity;

        Store store(file, Role::collector);
        // Ticks the log holds and the file does not yet.
        for (int i = 10; i < 13; ++i) tick(store, now + 60 * i);
        EXPECT_EQ(store.change(), Store::Change::none);
        ASSERT_GT(fsys::file_size(file.string() + "-wal"), 0u);

        overwriteInPlace(file, restored);
        ASSERT_EQ(fs::fileState(file)->identity, inode);
        EXPECT_EQ(store.change(), Store::Change::rewritten);
        // Until it is opened again, nothing is written to it.
        EXPECT_THROW(tick(store, now + 60 * 13), std::runtime_error);
        store.setMeta("which", "written anyway");
        store.insertEvent(now, "agent_stop", std::nullopt);
        EXPECT_EQ(test::readFile(file), restored);
        EXPECT_EQ(store.change(), Store::Change::rewritten);
        const std::string log = test::readFile(file.string() + "-wal");
        store.reopen();
        EXPECT_EQ(store.change(), Store::Change::none);
        // Set aside whole, never deleted.
        ASSERT_TRUE(store.logSetAside().has_value());
        EXPECT_EQ(test::readFile(*store.logSetAside()), log);
        EXPECT_EQ(store.meta("which"), c.which);
        EXPECT_EQ(test::count(store.db(), "SELECT count(*) FROM machine"), c.backupTicks);
        tick(store, now + 60 * 20);
        EXPECT_EQ(test::count(store.db(), "SELECT count(*) FROM machine"), c.backupTicks + 1);

        auto reader = Database::open(file);
        EXPECT_EQ(integrity(*reader), "ok");
        // Nothing of the old content's log reached the file.
        EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM machine WHERE ts BETWEEN " + std::to_string(now + 600) +
                                           " AND " + std::to_string(now + 720)),
                  0);
        EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM machine"), c.backupTicks + 1);
    }
}

// A file overwritten by a shorter one (`cat notes.txt > quarn.sqlite`)
// after a fold of more pages than the witness keeps: the first page is
// always a witness, and a page the file now ends before, which no fold cut
// off, is proof too. Either way it is an overwrite, never a doubt under
// which the file would be opened again with the old content's log.
TEST(CollectorStoreTest, AShorterFileWrittenOverAfterALargeFoldIsAnOverwrite) {
    for (const bool firstPageTheSame : {false, true}) {
        SCOPED_TRACE(firstPageTheSame ? "its first page as it was" : "text");
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        for (int i = 0; i < 4; ++i) store.saveNote(Note{"pid:" + std::to_string(i), "t", std::string(300'000, 'n'), "m", 0});
        tick(store, now);
        store.maintain(now);  // folds some 300 pages
        tick(store, now + 60);  // in the log alone
        const std::string shorter = firstPageTheSame ? test::readFile(file).substr(0, 4096)
                                                     : "these are notes, not a database; " + std::string(4096, 'x');
        overwriteInPlace(file, shorter);
        EXPECT_EQ(store.change(), Store::Change::rewritten);
    }
}

// What `touch`, `touch -d`, `rsync -t` and backup tools do: the file's
// times set, its bytes left alone. Absent `seconds` is the current time.
void setTime(const fsys::path& file, std::optional<int64_t> seconds) {
    const timespec time = seconds ? timespec{static_cast<time_t>(*seconds), 0} : timespec{0, UTIME_NOW};
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

int64_t machineRows(const fsys::path& file) {
    auto reader = Database::open(file, true);
    EXPECT_EQ(integrity(*reader), "ok");
    return test::count(*reader, "SELECT count(*) FROM machine");
}

// A file whose bytes are what the collector left is its file, whatever
// time it now shows: the log stays, and every tick committed since the
// last fold is still there after the next write. Twice over, so a time
// already taken as the collector's is compared too.
TEST(CollectorStoreTest, AFileWhoseTimeAloneWasSetKeepsEveryCommittedTick) {
    struct Case {
        const char* name;
        std::function<void(const fsys::path& file, int round)> change;
    };
    const Case cases[] = {
        {"touched", [](const fsys::path& file, int) { setTime(file, std::nullopt); }},
        {"set to an older time", [](const fsys::path& file, int round) { setTime(file, 978'307'200 + round); }},
        {"its log touched", [](const fsys::path& file, int) { setTime(file.string() + "-wal", std::nullopt); }},
        // A copy of the very same file put back: nothing tells it from a touch.
        {"its own bytes copied over it",
         [](const fsys::path& file, int) { overwriteInPlace(file, test::readFile(file)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        int ticks = 0;
        for (; ticks < 3; ++ticks) tick(store, now + 60 * ticks);
        store.maintain(now + 60 * ticks);  // folds the log into the file
        // Ticks the log holds and the file does not yet.
        for (; ticks < 6; ++ticks) tick(store, now + 60 * ticks);
        ASSERT_GT(fsys::file_size(file.string() + "-wal"), 0u);

        for (int round = 0; round < 2; ++round) {
            c.change(file, round);
            EXPECT_EQ(store.change(), Store::Change::none);
            tick(store, now + 60 * ticks);
            ++ticks;
            EXPECT_EQ(machineRows(file), ticks);
        }
        // A fold after it is the collector's own write again.
        store.maintain(now + 60 * ticks);
        c.change(file, 2);
        tick(store, now + 60 * ticks);
        ++ticks;
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), ticks);
    }
}

// A backup of the same size put back in place differs from what the
// collector left in its bytes alone (and in its time, which `rsync -t`
// sets to the backup's): it is noticed as before, and none of the log,
// which belongs to the bytes that are gone, reaches it.
TEST(CollectorStoreTest, ASameSizeBackupPutBackInPlaceIsNoticed) {
    for (const bool backupsTime : {false, true}) {
        SCOPED_TRACE(backupsTime ? "with the backup's time" : "with a time of its own");
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        for (int i = 0; i < 3; ++i) tick(store, now + 60 * i);
        store.maintain(now + 180);
        const std::string backup = test::readFile(file);
        const int64_t backupTime = fs::fileState(file)->modifiedNanos / 1'000'000'000;
        for (int i = 3; i < 5; ++i) tick(store, now + 60 * i);
        store.maintain(now + 300);
        ASSERT_EQ(fsys::file_size(file), backup.size());
        ASSERT_NE(test::readFile(file), backup);
        tick(store, now + 360);  // in the log alone

        overwriteInPlace(file, backup);
        if (backupsTime) setTime(file, backupTime);
        EXPECT_EQ(store.change(), Store::Change::rewritten);
        EXPECT_THROW(tick(store, now + 420), std::runtime_error);
        EXPECT_EQ(test::readFile(file), backup);
        store.reopen();
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), 3);
        tick(store, now + 480);
        EXPECT_EQ(machineRows(file), 4);
    }
}

// What `rsync -t` does by default, and a file manager's copy: the bytes
// written to a file of their own, renamed over the database. When they are
// the very bytes the collector left, its log beside them is still theirs:
// it is kept, and every tick committed since the last fold is still there
// after the store opened the file again. An earlier backup put in place so
// is a replacement as before, and none of the log reaches it.
TEST(CollectorStoreTest, AFileRenamedOverWithTheCollectorsOwnBytesKeepsEveryCommittedTick) {
    struct Case {
        const char* name;
        bool ownBytes;
        Store::Change change;
        int rowsAfterReopen;
    };
    const Case cases[] = {
        {"a copy of its own bytes", true, Store::Change::copiedOver, 6},
        {"an earlier backup", false, Store::Change::moved, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        for (int i = 0; i < 3; ++i) tick(store, now + 60 * i);
        store.maintain(now + 180);  // folds the log into the file
        const std::string backup = test::readFile(file);
        if (!c.ownBytes) {
            for (int i = 3; i < 5; ++i) tick(store, now + 60 * i);
            store.maintain(now + 300);
            ASSERT_NE(test::readFile(file), backup);
        }
        // Ticks the log holds and the file does not yet.
        for (int i = 5; i < 8; ++i) tick(store, now + 60 * i);
        ASSERT_GT(fsys::file_size(file.string() + "-wal"), 0u);

        const fsys::path copy = dir / ".quarn.sqlite.tmp";
        overwriteInPlace(copy, c.ownBytes ? test::readFile(file) : backup);
        setTime(copy, 978'307'200);
        fsys::rename(copy, file);
        EXPECT_EQ(store.change(), c.change);
        store.reopen();
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), c.rowsAfterReopen);
        tick(store, now + 60 * 8);
        EXPECT_EQ(machineRows(file), c.rowsAfterReopen + 1);
    }
}

// The page `page` of the file as it is on disk (the log not applied).
std::string filePage(const fsys::path& file, uint32_t page) {
    const std::string bytes = test::readFile(file);
    return bytes.substr(static_cast<std::size_t>(page - 1) * 4096, 4096);
}

uint32_t metaPage(const fsys::path& file) {
    auto reader = Database::open(file, true);
    return static_cast<uint32_t>(
        reader->scalarInt("SELECT rootpage FROM sqlite_schema WHERE name = 'meta'").value_or(0));
}

// The log as another connection's index tells it.
Database::LogIndex logIndexOf(const fsys::path& file) {
    auto reader = Database::open(file, true);
    EXPECT_GE(test::count(*reader, "SELECT count(*) FROM machine"), 0);
    const auto index = reader->logIndex();
    EXPECT_TRUE(index.has_value());
    return index.value_or(Database::LogIndex{});
}

// Another program that folds the collector's log into the file (the
// sqlite3 shell's "PRAGMA wal_checkpoint", in any of its modes), or the
// collector's own fold, changes the file's bytes and may make it grow, but
// every commit is still in the log or in the file: the collector keeps its
// log. A reader of the file alone blocks a fold; readers whose snapshots
// reach into the log hold it back, and a page with frames on both sides of
// their limit keeps the bytes it had before the fold, which only the log
// makes whole again. A truncating fold starts the log over, and so does
// another program that commits and folds again and again between two of the
// collector's looks: the frames it folded meanwhile were never seen, so the
// collector opens the file again, and nothing is lost.
TEST(CollectorStoreTest, AFoldOfTheCollectorsLogKeepsTheLog) {
    struct Case {
        const char* name;
        const char* mode;    // the other program's fold; null: the collector's own
        bool fileReader;     // a reader of the file alone, from before the log's frames
        int logReaders;      // readers whose snapshots end inside the log
        bool otherCommits;   // the other program commits a row before each of three folds of its own
        bool autoFold = false;  // the collector folds by itself after every commit
        // Another program started the log over: the collector cannot tell what came and went.
        bool startsOver() const { return (mode != nullptr && std::string(mode) == "TRUNCATE") || otherCommits; }
    };
    const Case cases[] = {
        {"PASSIVE", "PASSIVE", false, 0, false},
        {"PASSIVE, a reader of the file alone", "PASSIVE", true, 0, false},
        {"FULL", "FULL", false, 0, false},
        {"RESTART", "RESTART", false, 0, false},
        {"TRUNCATE", "TRUNCATE", false, 0, false},
        {"PASSIVE held back by a reader", "PASSIVE", false, 1, false},
        {"PASSIVE held back by two readers", "PASSIVE", false, 2, false},
        {"the collector's own, held back by a reader", nullptr, false, 1, false},
        {"the collector's own, held back by two readers", nullptr, false, 2, false},
        {"another program's commits and folds, the log started over", "PASSIVE", false, 0, true},
        // SQLite's own fold inside one of maintain's commits: the next one starts the log over.
        {"the collector's own automatic folds inside maintain", nullptr, false, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        // After another program's fold: opened again where the log started over.
        const auto keptAfterFold = [&] {
            if (c.startsOver()) {
                EXPECT_EQ(store.change(), Store::Change::uncertain);
                store.reopen();
            }
            EXPECT_EQ(store.change(), Store::Change::none);
        };
        int ticks = 0;
        // As the collector does: its meta rows at every tick.
        const auto tickOnce = [&] {
            tick(store, now + 60 * ticks);
            store.setMeta("agent_last_flush", std::to_string(now + 60 * ticks));
            ++ticks;
        };
        while (ticks < 3) tickOnce();
        store.maintain(now + 60 * ticks);
        auto reader = Database::open(file, true);
        if (c.fileReader) {
            reader->exec("BEGIN");
            EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM machine"), ticks);
        }
        std::vector<std::shared_ptr<Database>> logReaders;
        while (ticks < 40) {
            tickOnce();
            if (ticks % 10 == 0 && static_cast<int>(logReaders.size()) < c.logReaders) {
                logReaders.push_back(Database::open(file, true));
                logReaders.back()->exec("BEGIN");
                EXPECT_EQ(test::count(*logReaders.back(), "SELECT count(*) FROM machine"), ticks);
            }
        }
        const uint32_t meta = metaPage(file);
        const std::string metaBefore = filePage(file, meta);
        if (c.otherCommits) {
            // A page the collector wrote, then others: each fold whole, so
            // each commit after the first starts the log over.
            auto other = Database::open(file, false);
            for (const char* commit : {"INSERT OR REPLACE INTO meta (k, v) VALUES ('other', '2')",
                                       "INSERT INTO note (key, title, body, source, updated_at) "
                                       "VALUES ('pid:1', 'one', 'n', 'manual', 1)",
                                       "INSERT INTO note (key, title, body, source, updated_at) "
                                       "VALUES ('pid:2', 'two', 'n', 'manual', 1)"}) {
                other->exec(commit);
                other->exec("PRAGMA wal_checkpoint(PASSIVE)");
            }
        } else if (c.mode == nullptr) {
            if (c.autoFold) store.db().exec("PRAGMA wal_autocheckpoint=1");
            store.maintain(now + 60 * ticks);
        } else {
            auto other = Database::open(file, false);
            int64_t frames = 0;
            int64_t folded = 0;
            other->query(std::string("PRAGMA wal_checkpoint(") + c.mode + ")", {}, [&](const Row& row) {
                frames = row.integer(1);
                folded = row.integer(2);
            });
            if (c.logReaders > 0) {
                EXPECT_LT(folded, frames) << "the fold was not held back";
            }
        }
        if (c.logReaders > 0) {
            const auto index = logIndexOf(file);
            EXPECT_GT(index.folded, 0u);
            EXPECT_LT(index.folded, index.lastFrame) << "the fold was not held back";
            EXPECT_EQ(filePage(file, meta), metaBefore) << "the meta page was folded";
        }
        keptAfterFold();
        tickOnce();
        if (c.fileReader) reader->exec("COMMIT");
        reader.reset();
        for (auto& held : logReaders) held->exec("COMMIT");
        logReaders.clear();
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), ticks);
        // The same fold once more, then the collector's own.
        if (c.mode != nullptr) {
            Database::open(file, false)->exec(std::string("PRAGMA wal_checkpoint(") + c.mode + ")");
            if (c.mode == std::string("TRUNCATE")) keptAfterFold();
        }
        tickOnce();
        EXPECT_EQ(store.change(), Store::Change::none);
        store.maintain(now + 60 * ticks);
        tickOnce();
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), ticks);
        if (c.otherCommits) {
            auto check = Database::open(file, true);
            EXPECT_EQ(check->scalarInt("SELECT v FROM meta WHERE k = 'other'"), 2);
            EXPECT_EQ(check->scalarInt("SELECT count(*) FROM note"), 2);
        }
    }
}

// An earlier copy put back in place just after another program folded the
// log (`sqlite3 quarn.sqlite 'PRAGMA wal_checkpoint'; cp backup
// quarn.sqlite`), of the same size or larger: the fold does not explain the
// bytes, so it is an overwrite, and the file stays sound. A truncating fold
// starts the log over, after which the frames that came and went since the
// collector last looked cannot be told: the collector opens the file again,
// and as the log it left is empty, the copy is what it reads and writes
// from then on, whole.
TEST(CollectorStoreTest, AnEarlierCopyPutBackAfterAnotherProgramsFoldIsNoticed) {
    using Change = Store::Change;
    struct Case {
        const char* mode;
        bool larger;
        Change change;
    };
    const Case cases[] = {{"PASSIVE", false, Change::rewritten},  {"PASSIVE", true, Change::rewritten},
                          {"FULL", false, Change::rewritten},     {"RESTART", false, Change::rewritten},
                          {"TRUNCATE", false, Change::uncertain}, {"TRUNCATE", true, Change::uncertain}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.larger ? ", a larger copy" : ", a copy of the same size"));
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        for (int i = 0; i < 3; ++i) tick(store, now + 60 * i);
        store.maintain(now + 180);
        std::string backup = test::readFile(file);
        for (int i = 3; i < 6; ++i) tick(store, now + 60 * i);
        store.maintain(now + 360);
        for (int i = 6; i < 9; ++i) tick(store, now + 60 * i);  // in the log alone
        Database::open(file, false)->exec(std::string("PRAGMA wal_checkpoint(") + c.mode + ")");
        // Zeros after the last page leave a database as it was.
        const std::size_t size = fsys::file_size(file) + (c.larger ? 65536 : 0);
        ASSERT_LE(backup.size(), size);
        backup.resize(size, '\0');

        overwriteInPlace(file, backup);
        EXPECT_EQ(store.change(), c.change);
        EXPECT_THROW(tick(store, now + 600), std::runtime_error);
        store.reopen();
        EXPECT_EQ(store.logSetAside().has_value(), c.change == Change::rewritten);
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), 3);
        tick(store, now + 660);
        EXPECT_EQ(machineRows(file), 4);
    }
}

// Files in `folder` set aside after an overwrite whose names begin with `start`.
std::size_t setAside(const fsys::path& folder, const std::string& start) {
    std::size_t found = 0;
    for (const auto& entry : fsys::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(start) && name.find(".overwritten-") != std::string::npos) ++found;
    }
    return found;
}

// Another program's connection to `file`, open until the file `go`
// appears: it prints the machine rows it reads first (a read it holds open
// meanwhile with `holdRead`, and then reads once more), and "closed" once it
// closed the connection.
std::vector<std::string> connectionOfAnotherProgram(const fsys::path& file, const fsys::path& go, bool holdRead) {
    const std::string hold = holdRead ? "db.execute('BEGIN')\n" : "";
    const std::string readAgain = holdRead ? "db.execute('COMMIT')\n"
                                             "try:\n"
                                             "    db.execute('SELECT count(*) FROM machine').fetchone()\n"
                                             "except sqlite3.Error:\n"
                                             "    pass\n"
                                           : "";
    return {"python3", "-c",
            "import sqlite3, sys, os, time\n"
            "db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=5)\n" +
                hold + "print(db.execute('SELECT count(*) FROM machine').fetchone()[0], flush=True)\n" +
                "while not os.path.exists(sys.argv[2]): time.sleep(0.01)\n" + readAgain +
                "db.close()\n"
                "print('closed', flush=True)\n",
            file.string(), go.string()};
}

// The bytes of a copy of `file` (whose log the caller folded in), changed
// by `change` on a connection of its own: a backup taken earlier, say.
std::string copyOf(const fsys::path& file, const fsys::path& scratch,
                   const std::function<void(Database& copy)>& change) {
    test::writeFile(scratch, test::readFile(file));
    {
        auto copy = Database::open(scratch);
        change(*copy);
    }  // the last connection folds the log back
    return test::readFile(scratch);
}

// Samples of second `ts` written on a row of another process: each test
// process's footprint is its PID in MiB.
int64_t samplesOnOtherRows(Database& db, int64_t ts) {
    return test::count(db, "SELECT count(*) FROM sample JOIN instance ON instance.id = sample.instance_id "
                           "WHERE sample.ts = " + std::to_string(ts) + " AND sample.footprint != instance.pid * " +
                           std::to_string(test::MiB));
}

void tickWith(Store& store, int64_t ts, const std::vector<int32_t>& pids) {
    std::vector<EnrichedProcess> processes;
    for (const int32_t pid : pids) processes.push_back(test::process(pid, 1000 + pid, pid * test::MiB));
    store.flush(ts, processes, test::machineAt(ts), 1, 1.0);
}

// A copy put back in place after another program's truncating fold
// (`sqlite3 quarn.sqlite 'PRAGMA wal_checkpoint(TRUNCATE)'; cp backup
// quarn.sqlite`), while the app keeps a connection of its own open: the
// empty log tells nothing of what happened to the file, so the collector
// writes nothing it cached of it and opens it again, and where the log's
// index still counts the old file's pages, the index is set aside so that
// every connection reads the copy whole. The copy's rows are kept, the next
// tick is written, and each sample lands on its own process's row.
TEST(CollectorStoreTest, ACopyPutBackAfterATruncatingFoldIsReadAfresh) {
    struct Case {
        const char* name;
        // Changes the backup, taken after three ticks of processes 10 to 12.
        std::function<void(Database& copy)> backup;
        // What the live file gets before the copy is put back.
        std::function<void(const fsys::path& file, Store& store)> live;
    };
    const auto moreEvents = [](Database& copy) {
        copy.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO event (ts, kind, payload) SELECT i, 'copy', 'payload ' || i FROM n");
    };
    const auto moreTicks = [](int count) {
        return [count](const fsys::path&, Store& store) {
            for (int i = 0; i < count; ++i) tickWith(store, now + 600 + 60 * i, {10, 11, 12, 13, 14});
        };
    };
    const Case cases[] = {
        {"a copy with 3,000 events more", moreEvents, moreTicks(2)},
        {"a copy with another table under the same schema cookie",
         [](Database& copy) {
             copy.exec("CREATE TABLE copied (x TEXT)");
             copy.exec("INSERT INTO copied VALUES ('a copy''s own table')");
         },
         [&](const fsys::path& file, Store& store) {
             // Another program's commit right after the collector's fold
             // starts the log over: the collector opens the file again.
             Database::open(file)->exec("CREATE TABLE live (x TEXT)");
             EXPECT_EQ(store.change(), Store::Change::uncertain);
             store.reopen();
             moreTicks(2)(file, store);
         }},
        {"a smaller copy", [](Database&) {},
         [&](const fsys::path& file, Store& store) {
             store.saveNote(Note{"pid:1", "big", std::string(400'000, 'n'), "manual", 0});
             moreTicks(2)(file, store);
         }},
        {"an older copy, with processes new since", [](Database&) {}, moreTicks(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        for (int i = 0; i < 3; ++i) tickWith(store, now + 60 * i, {10, 11, 12});
        store.maintain(now + 180);  // folds the log into the file
        const std::string backup = copyOf(file, dir / "backup.sqlite", c.backup);
        const fsys::path go = dir / "go";
        // The app's connection, in a program of its own, open throughout.
        test::ChildProcess app(connectionOfAnotherProgram(file, go, false));
        ASSERT_EQ(app.readLine(), "3");
        c.live(file, store);
        EXPECT_EQ(store.change(), Store::Change::none);
        // The next ticks come while the instance cache still holds the live
        // file's rows (it writes a row again only after 300 s).
        const int64_t next = store.db().scalarInt("SELECT max(ts) FROM machine").value_or(0) + 60;

        Database::open(file)->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // The log's index counts the pages of the file as the fold left it.
        const bool indexCountsOtherPages = fsys::file_size(file) != backup.size();
        overwriteInPlace(file, backup);
        EXPECT_EQ(store.change(), Store::Change::uncertain);
        // Nothing the collector cached of the file is written back.
        EXPECT_THROW(tickWith(store, next, {12, 13, 15}), std::runtime_error);
        EXPECT_EQ(test::readFile(file), backup);
        store.reopen();
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_FALSE(store.logSetAside().has_value());
        EXPECT_EQ(store.staleIndexSetAside().has_value(), indexCountsOtherPages);

        int64_t copiedEvents = 0;
        int64_t copiedMachines = 0;
        {
            // A connection opened after the copy reads it whole.
            auto reader = Database::open(file, true);
            EXPECT_EQ(integrity(*reader), "ok");
            copiedEvents = test::count(*reader, "SELECT count(*) FROM event");
            copiedMachines = test::count(*reader, "SELECT count(*) FROM machine");
            EXPECT_EQ(copiedMachines, 3);
        }
        // Process 13 has a row in the live file alone.
        tickWith(store, next + 60, {12, 13, 15});
        auto reader = Database::open(file, true);
        EXPECT_EQ(integrity(*reader), "ok");
        EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM event"), copiedEvents);
        EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM machine"), copiedMachines + 1);
        EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM sample WHERE ts = " + std::to_string(next + 60)), 3);
        EXPECT_EQ(samplesOnOtherRows(*reader, next + 60), 0);
        EXPECT_EQ(setAside(dir.path(), "quarn.sqlite-"), 0u) << "nothing overwritten";
        test::writeFile(go, "");
        EXPECT_EQ(app.readLine(), "closed");
    }
}

// A witness page of the file that a fold cut off, when another program
// shrank the database (`VACUUM`) and grew it again while a reader held the
// log from starting over, is no longer the page the witness knew: it is not
// compared, and nothing of the other program's commits is set aside.
TEST(CollectorStoreTest, PagesCutOffByAShrinkingFoldAreNotWitnesses) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    Store store(file, Role::collector);
    for (int i = 0; i < 3; ++i) tick(store, now + 60 * i);
    auto other = Database::open(file);
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                             "INSERT INTO big SELECT i, printf('%.100c', 'x') FROM n";
    other->exec("CREATE TABLE big (i INTEGER, x TEXT)");
    other->exec(rows);
    tick(store, now + 180);
    store.maintain(now + 240);  // the witness: pages of the big table among them
    tick(store, now + 240);     // the collector's own commit starts the log over
    const auto grown = fsys::file_size(file);
    other->exec("DELETE FROM big");
    other->exec("VACUUM");
    auto reader = Database::open(file, true);
    reader->exec("BEGIN");
    EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM big"), 0);
    other->exec("PRAGMA wal_checkpoint(PASSIVE)");
    ASSERT_LT(fsys::file_size(file), grown / 2) << "the fold did not cut the file";
    other->exec(rows);  // the reader holds the log from starting over
    EXPECT_EQ(store.change(), Store::Change::none);
    tick(store, now + 300);
    reader->exec("COMMIT");
    EXPECT_EQ(store.change(), Store::Change::none);
    EXPECT_EQ(machineRows(file), 6);
    EXPECT_EQ(test::count(*other, "SELECT count(*) FROM big"), 6000);
    EXPECT_EQ(setAside(dir.path(), "quarn.sqlite-"), 0u);
}

// A program that writes over the log's shared-memory index (its two
// header copies alike, with a count of frames no log holds) leaves an
// index SQLite itself does not trust and builds again: a doubt, never an
// overwrite, and nothing is sized by it. The collector opens the file
// again, and every tick is kept.
TEST(CollectorStoreTest, AnIndexHeaderWrittenOverIsADoubtNeverAnAllocation) {
    struct Case {
        const char* name;
        bool checksumRight;
    };
    for (const Case& c : {Case{"its checksum wrong", false}, Case{"frames past the log's size", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, Role::collector);
        for (int i = 0; i < 3; ++i) tick(store, now + 60 * i);
        test::IndexBytes index = test::readIndex(file.string() + "-shm");
        test::setWord(index, 16, 0xFFFFFFF0u);
        test::copyHeader(index, c.checksumRight);
        test::writeIndex(file.string() + "-shm", index);

        EXPECT_EQ(store.change(), Store::Change::uncertain);
        store.reopen();
        EXPECT_EQ(store.change(), Store::Change::none);
        for (int i = 3; i < 6; ++i) tick(store, now + 60 * i);
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(machineRows(file), 6);
        EXPECT_EQ(setAside(dir.path(), "quarn.sqlite-"), 0u);
    }
}

// The log and shared memory of a file overwritten in place are set aside
// under names the file system takes, however long the file's own name: it
// is cut to make room. When no name is free, the set-aside fails: new
// connections are let in again, the store keeps its connection and writes
// nothing, and a later reopen sets them aside once a name is free.
TEST(CollectorStoreTest, SettingTheLogAsideKeepsToNamesTheFileSystemTakes) {
    const FakeClock clock;
    for (const std::size_t length : {std::size_t{12}, std::size_t{227}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string restored = databaseBytes(dir / "copy.sqlite", "backup", 2);
        const std::string name = std::string(length - 7, 'q') + ".sqlite";
        const fsys::path file = dir / name;
        Store store(file, Role::collector, clock);
        for (int i = 10; i < 14; ++i) tick(store, now + 60 * i);
        overwriteInPlace(file, restored);
        ASSERT_EQ(store.change(), Store::Change::rewritten);
        store.reopen();
        ASSERT_TRUE(store.logSetAside().has_value());
        const fsys::path aside = *store.logSetAside();
        EXPECT_LE(aside.filename().string().size(), 255u);
        EXPECT_TRUE(aside.filename().string().starts_with(name.substr(0, 200))) << aside;
        EXPECT_NE(aside.string().find("-wal.overwritten-"), std::string::npos) << aside;
        EXPECT_EQ(setAside(dir.path(), name.substr(0, 200)), 2u) << "the log and its shared memory";
        EXPECT_EQ(machineRows(file), 2);
        if (length > 12) continue;

        // In the same second again, with every name for the shared memory taken.
        tick(store, now + 60 * 14);
        store.maintain(now + 60 * 14);
        tick(store, now + 60 * 15);
        overwriteInPlace(file, restored);
        std::string shm = aside.string();
        shm.replace(shm.rfind("-wal."), 4, "-shm");
        std::vector<fsys::path> taken;
        for (int n = 2; n <= 100; ++n) {
            taken.push_back(shm + "-" + std::to_string(n));
            test::writeFile(taken.back(), "");
        }
        ASSERT_EQ(store.change(), Store::Change::rewritten);
        EXPECT_THROW(store.reopen(), Store::SetAsideFailed);
        EXPECT_EQ(store.change(), Store::Change::rewritten);
        EXPECT_THROW(tick(store, now + 60 * 16), std::runtime_error);
        // Other programs are not held off meanwhile.
        EXPECT_NO_THROW(Database::open(file, true)->scalarInt("SELECT count(*) FROM machine"));
        for (const auto& blocker : taken) fsys::remove(blocker);
        store.reopen();
        ASSERT_TRUE(store.logSetAside().has_value());
        tick(store, now + 60 * 17);
        EXPECT_EQ(machineRows(file), 3);
    }
}

// A collector that stops before it opened the file again sets the log
// aside too: the next program to open the file never finds it beside it.
TEST(CollectorStoreTest, AnOverwrittenFilesLogIsSetAsideWhenTheCollectorStops) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    const std::string restored = databaseBytes(dir / "copy.sqlite", "backup", 2);
    {
        Store store(file, Role::collector);
        for (int i = 10; i < 14; ++i) tick(store, now + 60 * i);
        ASSERT_TRUE(fsys::exists(file.string() + "-wal"));
        overwriteInPlace(file, restored);
    }
    EXPECT_FALSE(fsys::exists(file.string() + "-wal"));
    EXPECT_EQ(machineRows(file), 2);
    EXPECT_EQ(setAside(dir.path(), "quarn.sqlite-wal.overwritten-"), 1u);
}

// The log and shared memory of a file overwritten in place are set aside
// under names SQLite never opens, never deleted, also while another program
// still has them open: it goes on with them until it lets go, and neither
// it nor the reopened collector puts the old log into the new content.
TEST(CollectorStoreTest, AnOverwrittenFilesLogIsSetAsideWhileAnotherProgramHoldsItOpen) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    const std::string restored = databaseBytes(dir / "copy.sqlite", "backup", 2);
    Store store(file, Role::collector);
    for (int i = 10; i < 14; ++i) tick(store, now + 60 * i);
    const fsys::path go = dir / "go";
    // Another program with a read of its own open on the log.
    test::ChildProcess holder(connectionOfAnotherProgram(file, go, true));
    ASSERT_EQ(holder.readLine(), "4");
    const std::string log = test::readFile(file.string() + "-wal");

    overwriteInPlace(file, restored);
    EXPECT_EQ(store.change(), Store::Change::rewritten);
    store.reopen();
    ASSERT_TRUE(store.logSetAside().has_value());
    const fsys::path aside = *store.logSetAside();
    EXPECT_EQ(fsys::canonical(aside.parent_path()), fsys::canonical(dir.path()));
    EXPECT_TRUE(aside.filename().string().starts_with("quarn.sqlite-wal.overwritten-")) << aside;
    EXPECT_EQ(test::readFile(aside), log);
    tick(store, now + 60 * 20);
    EXPECT_EQ(machineRows(file), 3);

    test::writeFile(go, "");
    EXPECT_EQ(holder.readLine(), "closed");
    tick(store, now + 60 * 21);
    EXPECT_EQ(machineRows(file), 4);
    EXPECT_EQ(test::readFile(aside), log);
    EXPECT_EQ(setAside(dir.path(), "quarn.sqlite-"), 2u) << "the log and its shared memory";
}

TEST(CollectorStoreTest, OnlyTheCollectorFoldsTheLogBack) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    Store collector(file, Role::collector);
    Store app(file);
    const auto before = fs::fileState(file);
    // Far more than the 1000 pages after which a connection folds by itself.
    const std::string body(8 * 1024 * 1024, 'n');
    for (int i = 0; i < 3; ++i) app.saveNote(Note{"pid:" + std::to_string(i), "proc", body, "manual", 0});
    EXPECT_EQ(fs::fileState(file), before);
    EXPECT_EQ(collector.change(), Store::Change::none);

    for (int i = 0; i < 3; ++i) tick(collector, now + 60 * i);
    collector.maintain(now + 120);
    EXPECT_NE(fs::fileState(file), before);  // folded by the collector
    EXPECT_EQ(collector.change(), Store::Change::none);
    EXPECT_EQ(app.change(), Store::Change::none);
}

// A deleted log is noticed like a replaced file: the store folds what its
// connection still holds into the file and starts a fresh log, so nothing
// written is lost and new readers read without errors.
TEST(CollectorStoreTest, ADeletedLogIsNoticedAndWhatItHeldIsKept) {
    for (const Role role : {Role::collector, Role::guest}) {
        SCOPED_TRACE(role == Role::collector ? "collector" : "app");
        TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        Store store(file, role);
        tick(store, now);
        store.saveNote(Note{"pid:1", "proc", "kept", "manual", 0});
        ASSERT_TRUE(fsys::remove(file.string() + "-wal"));

        EXPECT_EQ(store.change(), Store::Change::logReplaced);
        store.reopen();
        EXPECT_EQ(store.change(), Store::Change::none);
        EXPECT_EQ(test::count(store.db(), "SELECT count(*) FROM machine"), 1);
        ASSERT_TRUE(store.note("pid:1"));
        EXPECT_EQ(store.note("pid:1")->body, "kept");
        tick(store, now + 60);

        auto reader = Database::open(file, true);
        EXPECT_EQ(integrity(*reader), "ok");
        EXPECT_EQ(test::count(*reader, "SELECT count(*) FROM machine"), 2);
    }
}

// One collector per file, whatever name reaches it.
TEST(CollectorStoreTest, ASecondCollectorOfTheSameFileIsRefusedByAnyName) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    Store first(file, Role::collector);
    fsys::create_symlink(file, dir / "alias.sqlite");
    fsys::create_directories(dir / "elsewhere");
    fsys::create_hard_link(file, dir / "elsewhere" / "linked.sqlite");
    for (const fsys::path& name : {file, dir / "alias.sqlite", dir / "elsewhere" / "linked.sqlite"}) {
        try {
            Store second(name, Role::collector);
            ADD_FAILURE() << "two collectors on " << name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "another collector (pid " + std::to_string(::getpid()) + ") is using " + name.string());
        }
    }
    // An app's store is no writer of its own and opens it as ever.
    EXPECT_NO_THROW(Store(dir / "alias.sqlite"));
}

// The lock goes with the file: after the file was replaced, the collector
// takes the new file's lock, or stops writing when another collector has it.
TEST(CollectorStoreTest, AReopenTakesTheLockOfTheNewFile) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    Store first(file, Role::collector);
    fsys::remove(file);
    {
        Store second(file, Role::collector);  // made the new file and holds its lock
        EXPECT_EQ(first.change(), Store::Change::moved);
        EXPECT_THROW(first.reopen(), std::runtime_error);
        EXPECT_EQ(first.change(), Store::Change::closed);
    }
    first.reopen();
    EXPECT_EQ(first.change(), Store::Change::none);
    EXPECT_THROW(Store(file, Role::collector), std::runtime_error);
}

// A program killed while it made a new database leaves its draft beside
// it. The collector removes those nobody is making any more (their lock is
// free) with their log files, and leaves everything else alone.
TEST(CollectorStoreTest, StaleDraftsAreRemovedAndDraftsBeingMadeAreKept) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    for (const char* name : {"quarn.sqlite.new-123", "quarn.sqlite.new-123-wal", "quarn.sqlite.new-123-journal",
                             "quarn.sqlite.new-456-shm", "quarn.sqlite.new-abc", "quarn.sqlite.new-",
                             "other.sqlite.new-1", "quarn.sqlite.old-1"}) {
        test::writeFile(dir / name, "draft");
    }
    test::writeFile(dir / "victim", "keep");
    fsys::create_symlink(dir / "victim", dir / "quarn.sqlite.new-5");
    const FileLock beingMade = FileLock::create(dir / "quarn.sqlite.new-789");
    ASSERT_TRUE(beingMade.held());
    test::writeFile(dir / "quarn.sqlite.new-789-wal", "its log");

    Store store(file, Role::collector);

    for (const char* gone : {"quarn.sqlite.new-123", "quarn.sqlite.new-123-wal", "quarn.sqlite.new-123-journal",
                             "quarn.sqlite.new-456-shm", "quarn.sqlite.new-5"}) {
        EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir / gone))) << gone;
    }
    for (const char* kept : {"quarn.sqlite.new-789", "quarn.sqlite.new-789-wal", "quarn.sqlite.new-abc",
                             "quarn.sqlite.new-", "other.sqlite.new-1", "quarn.sqlite.old-1", "victim"}) {
        EXPECT_TRUE(fsys::exists(dir / kept)) << kept;
    }
    EXPECT_EQ(test::readFile(dir / "victim"), "keep");
    // An app's store leaves drafts to the collector.
    test::writeFile(dir / "quarn.sqlite.new-321", "draft");
    Store app(file);
    EXPECT_TRUE(fsys::exists(dir / "quarn.sqlite.new-321"));
}

}  // namespace
}  // namespace quarn
