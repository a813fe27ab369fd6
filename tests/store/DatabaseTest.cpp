#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "kit/store/Database.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::TempDir;

std::shared_ptr<Database> openIn(const TempDir& dir, bool readOnly = false) {
    return Database::open(dir / "test.sqlite", readOnly);
}

TEST(DatabaseTest, OpeningInAMissingFolderFailsWithSQLitesMessage) {
    TempDir dir;
    try {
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
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PRAGMA synchronous", "1"},    {"PRAGMA foreign_keys", "1"}, {"PRAGMA temp_store", "2"},
        {"PRAGMA cache_size", "-16000"}, {"PRAGMA busy_timeout", "5000"},
    };
    for (const auto& [pragma, value] : expected) {
        EXPECT_EQ(std::to_string(db->scalarInt(pragma).value_or(-1)), value) << pragma;
    }
    std::string mode;
    db->query("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); });
    EXPECT_EQ(mode, "wal");
    EXPECT_FALSE(db->isReadOnly());
    EXPECT_EQ(db->path(), dir / "test.sqlite");
}

TEST(DatabaseTest, ReadOnlyConnectionLeavesTheFileSettingsAlone) {
    TempDir dir;
    {
        auto writer = openIn(dir);
        writer->exec("PRAGMA journal_mode=DELETE; CREATE TABLE t (x INTEGER)");
    }
    auto reader = openIn(dir, true);
    std::string mode;
    reader->query("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); });
    EXPECT_EQ(mode, "delete");
    EXPECT_EQ(reader->scalarInt("PRAGMA busy_timeout"), 5000);
    EXPECT_THROW(reader->exec("INSERT INTO t VALUES (1)"), DBError);
}

TEST(DatabaseTest, ScalarIntReadsTheLastRow) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (3), (NULL), (7)");
    EXPECT_EQ(db->scalarInt("SELECT x FROM t WHERE x > 100"), std::nullopt);
    EXPECT_EQ(db->scalarInt("SELECT x FROM t WHERE x IS NULL"), 0);
    EXPECT_EQ(db->scalarInt("SELECT x FROM t WHERE x IS NOT NULL ORDER BY x"), 7);
    EXPECT_EQ(db->scalarDouble("SELECT x / 2.0 FROM t WHERE x = ?1", {SQLValue::integer(int64_t{3})}), 1.5);
}

TEST(DatabaseTest, ValuesRoundTripThroughBinding) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (i INTEGER, d REAL, s TEXT, n TEXT)");
    const std::string text = std::string("caf\xC3\xA9 '; DROP TABLE t; --") + '\0' + "tail";
    auto insert = db->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
    insert.bind({SQLValue::integer(INT64_MIN), SQLValue::real(-0.25), SQLValue::text(text),
                 SQLValue::optText(std::nullopt)});
    EXPECT_FALSE(insert.step());
    insert.finalize();

    int rows = 0;
    db->query("SELECT i, d, s, n FROM t", {}, [&](const Row& row) {
        ++rows;
        EXPECT_EQ(row.integer(0), INT64_MIN);
        EXPECT_EQ(row.real(1), -0.25);
        EXPECT_EQ(row.text(2), text);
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
             statement.bind({SQLValue::integer(int64_t{1}), SQLValue::integer(int64_t{2})});
         },
         DBError::Kind::step, "SQL step failed: column index out of range"},
        {"step of a failing statement",
         [&] {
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
    EXPECT_EQ(db->transaction([&] {
        db->exec("INSERT INTO t VALUES (1)");
        return 42;
    }),
              42);
    EXPECT_THROW(db->transaction([&] {
        db->exec("INSERT INTO t VALUES (2)");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(db->scalarInt("SELECT group_concat(x) FROM t"), 1);
}

TEST(DatabaseTest, FailingRollbackKeepsTheBodysError) {
    TempDir dir;
    auto db = openIn(dir);
    try {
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
    db->transaction([&] {
        Statement insert = db->prepare("INSERT INTO t (body) VALUES (?)");
        for (int i = 0; i < 5'000; ++i) {
            insert.reset();
            insert.bind({SQLValue::text(std::string(200, 'x'))});
            insert.step();
        }
        insert.finalize();
    });
    const int64_t burst = db->cacheBytes();
    EXPECT_GT(burst, 1'000'000);
    db->releaseMemory();
    EXPECT_LT(db->cacheBytes(), burst / 10);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM t"), 5'000);
}

TEST(DatabaseTest, FileSizeOfTheMainFileOnly) {
    TempDir dir;
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (x INTEGER)");
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(db->fileSize(), 8192);
    auto missing = Database::open(dir / "absent.sqlite", false);
    std::filesystem::remove(dir / "absent.sqlite");
    EXPECT_EQ(missing->fileSize(), 0);
}

// The digest reads the main file's bytes as they are on disk: a new time
// leaves it as it was, one byte changed anywhere (past the first megabyte
// too) changes it, and putting the byte back gives the first digest again.
TEST(DatabaseTest, TheContentDigestFollowsTheBytesNotTheTime) {
    TempDir dir;
    const auto file = dir / "test.sqlite";
    auto db = openIn(dir);
    db->exec("PRAGMA journal_mode=DELETE; CREATE TABLE t (x BLOB); INSERT INTO t VALUES (zeroblob(3000000))");
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 2u << 20);
    const auto first = db->contentDigest();
    ASSERT_TRUE(first);

    const timespec older[2] = {{978'307'200, 0}, {978'307'200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), older, 0), 0);
    EXPECT_EQ(db->contentDigest(), first);

    // Flips the lowest bit of the byte at `at`, in place.
    const auto flipByte = [&](std::streamoff at) {
        std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
        io.seekg(at);
        const char was = static_cast<char>(io.get());
        io.seekp(at);
        io.put(static_cast<char>(was ^ 1));
    };
    const std::streamoff at = static_cast<std::streamoff>(size) - 10;
    flipByte(at);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_NE(db->contentDigest(), first);
    flipByte(at);
    EXPECT_EQ(db->contentDigest(), first);
}

// Every fold of the log into the file is counted: the automatic one after a
// commit that leaves 1000 pages or more in the log (and it still folds), and
// the ones asked for. "PRAGMA wal_autocheckpoint=0" turns the automatic one off.
TEST(DatabaseTest, FoldsOfTheLogAreCounted) {
    TempDir dir;
    const auto file = dir / "test.sqlite";
    auto db = openIn(dir);
    db->exec("CREATE TABLE t (x BLOB)");
    EXPECT_EQ(db->logFolds(), 0u);
    const auto before = std::filesystem::file_size(file);
    db->exec("INSERT INTO t VALUES (zeroblob(500 * 4096))");  // about 500 pages
    EXPECT_EQ(db->logFolds(), 0u);
    EXPECT_EQ(std::filesystem::file_size(file), before);
    db->exec("INSERT INTO t VALUES (zeroblob(600 * 4096))");
    EXPECT_EQ(db->logFolds(), 1u);
    EXPECT_GT(std::filesystem::file_size(file), 1000u * 4096);
    db->foldLog();
    EXPECT_EQ(db->logFolds(), 2u);

    db->exec("PRAGMA wal_autocheckpoint=0");
    const auto folded = std::filesystem::file_size(file);
    db->exec("INSERT INTO t VALUES (zeroblob(1200 * 4096))");
    EXPECT_EQ(db->logFolds(), 2u);
    EXPECT_EQ(std::filesystem::file_size(file), folded);
}

TEST(DatabaseDeathTest, StatementUsedAfterFinalizeStopsTheProgram) {
    TempDir dir;
    auto db = openIn(dir);
    auto statement = db->prepare("SELECT 1");
    statement.finalize();
    statement.finalize();  // a second finalize does nothing
    EXPECT_DEATH(statement.step(), "statement finalized");
}

TEST(DatabaseTest, StatementKeepsItsConnectionAlive) {
    TempDir dir;
    auto db = openIn(dir);
    auto statement = db->prepare("SELECT 5");
    db.reset();
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.integer(0), 5);
}

}  // namespace
}  // namespace quarn
