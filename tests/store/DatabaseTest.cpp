/*
 * Tests a SQLite connection wrapper: how it opens and configures a connection, binds and reads
 * values, reports errors, runs transactions, gives back cache memory, sizes files, reads the
 * write-ahead log's shared index and the raw bytes of the file and the log, and keeps statements
 * alive. Each test makes a fresh TempDir and opens test.sqlite in it, so no test sees another's
 * file. Connections are shared_ptr handles, while statements are values that come from prepare and
 * are stepped, reset, bound and finalized in that order.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <fstream>
#include <vector>
#include <stdexcept>

#include "kit/store/Database.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::TempDir;

// Most tests want a read-write connection to the one file in the directory, so readOnly defaults
// to false.
std::shared_ptr<Database> openIn(const TempDir& dir, bool readOnly = false) {
    return Database::open(dir / "test.sqlite", readOnly);
}

TEST(DatabaseTest, OpeningInAMissingFolderFailsWithSQLitesMessage) {
    TempDir dir;
    try {
        // The folder "missing" is never created, so SQLite cannot create the file; what() must be
        // SQLite's own message with "Cannot open the database: " in front.
        Database::open(dir / "missing" / "test.sqlite");
        FAIL() << "opened a file in a missing folder";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::open);
        EXPECT_EQ(error.message(), "unable to open database file");
        EXPECT_STREQ(error.what(), "Cannot open the database: unable to open database file");
    }
}

TEST(DatabaseTest, ReadWriteConnectionIsConfigured) {
    TempDir dir;
    auto db = openIn(dir);
    // The expected values are strings because each one is checked against std::to_string of
    // scalarInt; cache_size is negative because SQLite then reads it as a size in KiB rather than
    // in pages.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PRAGMA synchronous", "1"},    {"PRAGMA foreign_keys", "1"}, {"PRAGMA temp_store", "2"},
        {"PRAGMA cache_size", "-16000"}, {"PRAGMA busy_timeout", "5000"},
    };
    for (const auto& [pragma, value] : expected) {
        EXPECT_EQ(std::to_string(db->scalarInt(pragma).value_or(-1)), value) << pragma;
    }
    std::string mode;
    // journal_mode answers with text, so it is read through query and Row::text rather than
    // scalarInt.
    db->query("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); });
    EXPECT_EQ(mode, "wal");
    EXPECT_FALSE(db->isReadOnly());
    EXPECT_EQ(db->path(), dir / "test.sqlite");
}

TEST(DatabaseTest, ReadOnlyConnectionLeavesTheFileSettingsAlone) {
    TempDir dir;
    {
        // The writer lives in its own scope, so it closes and leaves the file in DELETE mode
        // before the read-only connection opens it.
        auto writer = openIn(dir);
        writer->exec("PRAGMA journal_mode=DELETE; CREATE TABLE t (x INTEGER)");
    }
    auto reader = openIn(dir, true);
    std::string mode;
    reader->query("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); });
    EXPECT_EQ(mode, "delete");
    // A read-only connection still sets its busy timeout, even though it leaves the journal mode
    // as the file has it.
    EXPECT_EQ(reader->scalarInt("PRAGMA busy_timeout"), 5000);
    EXPECT_THROW(reader->exec("INSERT INTO t VALUES (1)"), DBError);
}

TEST(DatabaseTest, ScalarIntReadsTheLastRow) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (3), (NULL), (7)");
    // scalarInt keeps the last row it sees: no rows gives nullopt, a NULL gives 0, and the ordered
    // rows 3 then 7 give 7.
    EXPECT_EQ(db->scalarInt("SELECT x FROM t WHERE x > 100"), std::nullopt);
    EXPECT_EQ(db->scalarInt("SELECT x FROM t WHERE x IS NULL"), 0);
    EXPECT_EQ(db->scalarInt("SELECT x FROM t WHERE x IS NOT NULL ORDER BY x"), 7);
    // ?1 is bound to 3, so the only matching row gives 3 / 2.0 = 1.5.
    EXPECT_EQ(db->scalarDouble("SELECT x / 2.0 FROM t WHERE x = ?1", {SQLValue::integer(int64_t{3})}), 1.5);
}

TEST(DatabaseTest, ValuesRoundTripThroughBinding) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (i INTEGER, d REAL, s TEXT, n TEXT)");
    // The text holds non-ASCII bytes, a quote with SQL after it, and an embedded NUL followed by
    // "tail". An exact round trip shows that binding is by length and that the value never becomes
    // part of the SQL.
    const std::string text = std::string("caf\xC3\xA9 '; DROP TABLE t; --") + '\0' + "tail";
    auto insert = db->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
    insert.bind({SQLValue::integer(INT64_MIN), SQLValue::real(-0.25), SQLValue::text(text),
                 SQLValue::optText(std::nullopt)});
    // An INSERT yields no row, so step returns false once it has finished.
    EXPECT_FALSE(insert.step());
    insert.finalize();

    int rows = 0;
    db->query("SELECT i, d, s, n FROM t", {}, [&](const Row& row) {
        ++rows;
        EXPECT_EQ(row.integer(0), INT64_MIN);
        EXPECT_EQ(row.real(1), -0.25);
        EXPECT_EQ(row.text(2), text);
        // Column 3 holds NULL: the OrNil readers give nullopt, while text gives an empty string.
        EXPECT_EQ(row.textOrNil(3), std::nullopt);
        EXPECT_EQ(row.text(3), "");
        EXPECT_EQ(row.intOrNil(3), std::nullopt);
        EXPECT_EQ(row.doubleOrNil(1), -0.25);
    });
    EXPECT_EQ(rows, 1);
}

TEST(DatabaseTest, FailuresCarryTheirKindAndText) {
    TempDir dir;
    auto db = openIn(dir);
    // Each case runs an action that must throw a DBError of the given kind; an empty description
    // checks only the kind.
    struct Case {
        const char* name;
        std::function<void()> action;
        DBError::Kind kind;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"exec of bad SQL", [&] { db->exec("SELEC 1"); }, DBError::Kind::exec,
         "SQL exec failed: near \"SELEC\": syntax error \u2014 SELEC 1"},
        {"prepare of bad SQL", [&] { db->prepare("SELECT * FROM nowhere"); }, DBError::Kind::prepare,
         "SQL prepare failed: no such table: nowhere \u2014 SELECT * FROM nowhere"},
        {"prepare of a comment", [&] { db->prepare("-- nothing"); }, DBError::Kind::prepare, ""},
        {"bind beyond the parameters",
         [&] {
             auto statement = db->prepare("SELECT ?1");
             // Two values for one parameter fail, and the failure is reported with the step kind.
             statement.bind({SQLValue::integer(int64_t{1}), SQLValue::integer(int64_t{2})});
         },
         DBError::Kind::step, "SQL step failed: column index out of range"},
        {"step of a failing statement",
         [&] {
             // IF NOT EXISTS keeps the CREATE harmless if the case table is ever run more than
             // once on the same connection.
             db->exec("CREATE TABLE IF NOT EXISTS u (x INTEGER NOT NULL)");
             auto statement = db->prepare("INSERT INTO u VALUES (NULL)");
             statement.step();
         },
         DBError::Kind::step, "SQL step failed: NOT NULL constraint failed: u.x"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DBError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            // A comment with no statement in it has no SQLite message worth pinning, so that case
            // checks only the kind.
            if (!c.description.empty()) {
                EXPECT_EQ(error.description(), c.description) << c.name;
            }
        }
    }
}

TEST(DatabaseTest, TransactionCommitsOrRollsBackWhole) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (x INTEGER)");
    // transaction hands back whatever the body returns, here 42, after committing.
    EXPECT_EQ(db->transaction([&] {
        db->exec("INSERT INTO t VALUES (1)");
        return 42;
    }),
              42);
    // A throwing body has its insert rolled back, and the body's own exception comes out
    // unchanged.
    EXPECT_THROW(db->transaction([&] {
        db->exec("INSERT INTO t VALUES (2)");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    // group_concat over the only surviving row gives "1"; a second row would give "1,2".
    EXPECT_EQ(db->scalarInt("SELECT group_concat(x) FROM t"), 1);
}

TEST(DatabaseTest, FailingRollbackKeepsTheBodysError) {
    TempDir dir;
    auto db = openIn(dir);
    try {
        // The body ends the transaction itself, so the wrapper's own ROLLBACK fails. The body's
        // runtime_error must still be the one that comes out, not the rollback's DBError.
        db->transaction([&] {
            db->exec("ROLLBACK");  // the ROLLBACK that follows then fails
            throw std::runtime_error("the cause");
        });
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the cause");
    }
    // The connection is usable and outside any transaction.
    EXPECT_NO_THROW(db->transaction([] {}));
}

// The page cache keeps what a burst of writes brought in until it is asked
// to give it back; the data stays.
TEST(DatabaseTest, ReleasingMemoryEmptiesThePageCache) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)");
    // 5,000 rows of 200 bytes each come to about 1,000,000 bytes of payload in one transaction,
    // enough to push the page cache past the first threshold.
    db->transaction([&] {
        Statement insert = db->prepare("INSERT INTO t (body) VALUES (?)");
        for (int i = 0; i < 5'000; ++i) {
            // reset before each bind lets the one prepared statement run again for every row.
            insert.reset();
            insert.bind({SQLValue::text(std::string(200, 'x'))});
            insert.step();
        }
        insert.finalize();
    });
    const int64_t burst = db->cacheBytes();
    EXPECT_GT(burst, 1'000'000);
    db->releaseMemory();
    // After the release the cache must hold less than a tenth of what the burst left in it, while
    // the row count shows the data is still there.
    EXPECT_LT(db->cacheBytes(), burst / 10);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM t"), 5'000);
}

TEST(DatabaseTest, FileSizeOfTheMainFileOnly) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (x INTEGER)");
    // The truncating checkpoint moves everything into the main file, so fileSize sees two
    // 4096-byte pages, 8192 bytes.
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(db->fileSize(), 8192);
    auto missing = Database::open(dir / "absent.sqlite", false);
    // The file is removed while the connection is open; fileSize then reports 0 rather than
    // throwing.
    std::filesystem::remove(dir / "absent.sqlite");
    EXPECT_EQ(missing->fileSize(), 0);
}

// The log's index says how many frames the log holds and how many are
// folded, by any connection, and gets a new salt when the log starts over;
// the raw reads give the bytes on disk, the log not applied, and tell a
// file that ends early from one that cannot be read.
TEST(DatabaseTest, TheLogsIndexAndTheBytesOnDiskAreReadThroughTheConnection) {
    TempDir dir;
    const auto file = dir / "test.sqlite";
    auto db = openIn(dir);
    // With automatic checkpoints off, every frame stays in the log until a checkpoint is asked
    // for.
    db->exec("PRAGMA wal_autocheckpoint=0; CREATE TABLE t (x BLOB)");
    const auto first = db->logIndex();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pageSize, 4096u);
    EXPECT_EQ(first->folded, 0u);

    db->exec("INSERT INTO t VALUES (zeroblob(20 * 4096))");
    const auto written = db->logIndex();
    ASSERT_TRUE(written);
    // Twenty zero-filled pages add more than twenty frames, but the salt stays the same because
    // the log has not started over.
    EXPECT_GT(written->lastFrame, first->lastFrame + 20);
    EXPECT_EQ(written->salt, first->salt);
    EXPECT_GT(written->pages, 20u);
    EXPECT_EQ(written->folded, 0u);

    // A frame of the log carries the log's salt at byte 8 of its header.
    std::vector<char> frame(24 + 4096);
    // Offset 32 skips the log's file header, so this reads the first frame: a 24-byte frame header
    // plus one 4096-byte page.
    ASSERT_EQ(db->readLog(32, frame.data(), static_cast<int>(frame.size())), Database::Read::whole);
    EXPECT_EQ(std::memcmp(frame.data() + 8, &written->salt, 8), 0);
    // The file on disk does not have the new pages yet.
    const auto before = std::filesystem::file_size(file);
    std::vector<char> page(4096);
    // Reading one page at the file's old end finds nothing there yet and reports shortRead, not a
    // failure.
    EXPECT_EQ(db->readFile(static_cast<int64_t>(before), page.data(), 4096), Database::Read::shortRead);
    EXPECT_EQ(db->openFileSize(), static_cast<int64_t>(before));

    // Another connection's fold shows in this connection's index.
    Database::open(file)->exec("PRAGMA wal_checkpoint(PASSIVE)");
    const auto folded = db->logIndex();
    ASSERT_TRUE(folded);
    // The passive checkpoint ran on a second connection, yet this connection's index shows every
    // frame folded and the file grown to pages × 4096 bytes.
    EXPECT_EQ(folded->folded, written->lastFrame);
    EXPECT_EQ(db->openFileSize(), static_cast<int64_t>(written->pages) * 4096);
    ASSERT_EQ(db->readFile(0, page.data(), 4096), Database::Read::whole);
    EXPECT_EQ(std::string(page.data(), 15), "SQLite format 3");

    // A truncating fold starts the log over.
    Database::open(file)->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const auto over = db->logIndex();
    ASSERT_TRUE(over);
    // After the truncating checkpoint the salt is new and both counts are back at 0. The log is
    // now empty, so reading its first frame is a short read.
    EXPECT_NE(over->salt, written->salt);
    EXPECT_EQ(over->lastFrame, 0u);
    EXPECT_EQ(over->folded, 0u);
    EXPECT_EQ(db->readLog(32, frame.data(), static_cast<int>(frame.size())), Database::Read::shortRead);
}

// What SQLite itself would not take for the log's index is no index: two
// copies that differ, one never set up, one whose checksum is wrong (a
// program wrote over it), and counts the log cannot hold. Nothing is sized
// by them.
TEST(DatabaseTest, AnIndexSQLiteWouldNotTrustIsNotRead) {
    // Each case edits a copy of the shared index bytes and writes it back. logIndex must then give
    // nothing, except for the unedited case, which must read exactly as before.
    struct Case {
        const char* name;
        std::function<void(test::IndexBytes&)> change;
        bool read;
    };
    const Case cases[] = {
        {"as SQLite wrote it", [](test::IndexBytes&) {}, true},
        {"the two copies differ", [](test::IndexBytes& b) { b[48 + 16] ^= 1; }, false},
        {"never set up", [](test::IndexBytes& b) { b[12] = 0; test::copyHeader(b, true); }, false},
        {"equal copies with a wrong checksum",
         [](test::IndexBytes& b) { test::setWord(b, 16, 0xFFFFFFF0u); test::copyHeader(b, false); }, false},
        {"frames past the log's size",
         [](test::IndexBytes& b) { test::setWord(b, 16, test::wordAt(b, 16) + 1000); test::copyHeader(b, true); }, false},
        {"more frames folded than the log holds", [](test::IndexBytes& b) { test::setWord(b, 96, test::wordAt(b, 16) + 1); },
         false},
        {"more frames set out to be folded than the log holds",
         [](test::IndexBytes& b) { test::setWord(b, 128, 0xFFFFFFF0u); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto db = openIn(dir);
        // Each case gets its own directory and a log holding more than eight frames, so every edit
        // starts from the same valid index.
        db->exec("PRAGMA wal_autocheckpoint=0; CREATE TABLE t (x BLOB); INSERT INTO t VALUES (zeroblob(8 * 4096))");
        const auto before = db->logIndex();
        ASSERT_TRUE(before);
        ASSERT_GT(before->lastFrame, 8u);
        const std::filesystem::path shm = dir / "test.sqlite-shm";
        test::IndexBytes bytes = test::readIndex(shm);
        c.change(bytes);
        test::writeIndex(shm, bytes);
        const auto index = db->logIndex();
        EXPECT_EQ(index.has_value(), c.read);
        if (index) {
            EXPECT_EQ(*index, *before);
        }
    }
}

TEST(DatabaseDeathTest, StatementUsedAfterFinalizeStopsTheProgram) {
    TempDir dir;
    auto db = openIn(dir);
    auto statement = db->prepare("SELECT 1");
    statement.finalize();
    statement.finalize();  // a second finalize does nothing
    // Stepping a finalized statement ends the process with the message "statement finalized"; a
    // repeated finalize before it must not.
    EXPECT_DEATH(statement.step(), "statement finalized");
}

TEST(DatabaseTest, StatementKeepsItsConnectionAlive) {
    TempDir dir;
    auto db = openIn(dir);
    auto statement = db->prepare("SELECT 5");
    // Dropping the test's last handle to the connection must not close it, because the statement
    // still holds it and can step and read its column.
    db.reset();
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.integer(0), 5);
}

}  // namespace
}  // namespace quarn
