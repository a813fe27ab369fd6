/*
 * Tests where the support folder, database, log and launch agent files lie under a Folders root,
 * how the two directories are created, and how legacy data is moved or copied into the support
 * folder. Each test gets its own temporary directory, and the fixture builds its folders value
 * from it. Helpers write files of a given byte size filled with one letter, 'L' for legacy and 'N'
 * for current, so a file's size or content shows which copy survived a migration. The migration
 * tests pin down when the legacy folder is renamed whole, when only its database is copied, and
 * when nothing happens.
 */
#include <gtest/gtest.h>

#include "kit/support/Paths.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

class PathsTest : public testing::Test {
protected:
    test::TempDir dir;
    // Members are initialised in declaration order, so dir must stay above folders: its path has
    // to exist before Folders::under reads it.
    Folders folders = Folders::under(dir.path());

    fsys::path legacy() const { return Paths::legacyDirectory(folders); }
    fsys::path support() const { return Paths::supportDirectory(folders); }
    // Sizes matter more than contents: the migration compares database file sizes, and the fill
    // letter tells which side a file came from.
    void writeLegacy(const std::string& name, size_t size) { test::writeFile(legacy() / name, std::string(size, 'L')); }
    void writeCurrent(const std::string& name, size_t size) { test::writeFile(support() / name, std::string(size, 'N')); }
    std::string current(const std::string& name) const { return test::readFile(support() / name); }
};

TEST_F(PathsTest, Locations) {
    EXPECT_EQ(Paths::supportDirectory(folders), folders.applicationSupport / "Quarn");
    EXPECT_EQ(Paths::databaseURL(folders), folders.applicationSupport / "Quarn" / "quarn.sqlite");
    EXPECT_EQ(Paths::agentLogURL(folders), folders.applicationSupport / "Quarn" / "Logs" / "agent.log");
    EXPECT_EQ(Paths::launchAgentURL(folders),
              folders.home / "Library" / "LaunchAgents" / "com.ostrivel.quarn.agent.plist");
    // The path functions only compute paths; nothing is created on disk by asking for them.
    EXPECT_FALSE(fsys::exists(support()));
}

TEST_F(PathsTest, EnsureDirectoriesCreatesBothAndReportsTheFirstFailure) {
    Paths::ensureDirectories(folders);
    // The second call shows that existing directories are not an error.
    Paths::ensureDirectories(folders);
    EXPECT_TRUE(fsys::is_directory(Paths::logDirectory(folders)));

    test::TempDir other;
    Folders blocked = Folders::under(other.path());
    // A plain file where the support folder should be makes creation fail, and the failure
    // surfaces as std::filesystem's filesystem_error.
    test::writeFile(blocked.applicationSupport / "Quarn", "a file in the way");
    EXPECT_THROW(Paths::ensureDirectories(blocked), fsys::filesystem_error);
}

TEST_F(PathsTest, NothingHappensWithoutLegacyDatabase) {
    Paths::migrateLegacyData(folders);
    EXPECT_FALSE(fsys::exists(support()));
    writeLegacy("notes.txt", 10);
    // A legacy folder without its database counts as nothing to migrate, even when it holds other
    // files.
    Paths::migrateLegacyData(folders);
    EXPECT_FALSE(fsys::exists(support()));
    EXPECT_TRUE(fsys::exists(legacy() / "notes.txt"));
}

TEST_F(PathsTest, LegacyFolderIsMovedWhenThereIsNoSupportFolder) {
    writeLegacy("wendrill.sqlite", 9000);
    writeLegacy("wendrill.sqlite-wal", 100);
    writeLegacy("wendrill.sqlite-shm", 50);
    writeLegacy("other.txt", 3);
    // With no support folder, the whole legacy folder is moved: the database and its -wal and -shm
    // files take the new base name, and other files keep theirs.
    Paths::migrateLegacyData(folders);
    EXPECT_FALSE(fsys::exists(legacy()));
    EXPECT_EQ(fsys::file_size(support() / "quarn.sqlite"), 9000u);
    EXPECT_EQ(fsys::file_size(support() / "quarn.sqlite-wal"), 100u);
    EXPECT_EQ(fsys::file_size(support() / "quarn.sqlite-shm"), 50u);
    EXPECT_EQ(current("other.txt"), "LLL");
    EXPECT_FALSE(fsys::exists(support() / "wendrill.sqlite"));
}

// One row of the copy table: the current and legacy database sizes in bytes and whether the legacy
// database should replace the current one.
struct CopyCase {
    const char* name;
    size_t currentSize;
    size_t legacySize;
    bool copied;
};

class LegacyCopyTest : public PathsTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(LegacyCopyTest, CopiesOnlyWhenTheLegacyDatabaseHoldsMore) {
    const auto& c = GetParam();
    writeCurrent("quarn.sqlite", c.currentSize);
    writeLegacy("wendrill.sqlite", c.legacySize);
    Paths::migrateLegacyData(folders);
    // When copied, the current file takes on the legacy size; otherwise it keeps its own.
    EXPECT_EQ(fsys::file_size(support() / "quarn.sqlite"), c.copied ? c.legacySize : c.currentSize);
    // Copying leaves the legacy database in place, unlike the whole-folder move.
    EXPECT_TRUE(fsys::exists(legacy() / "wendrill.sqlite"));
}

// Legacy must be larger than current and also above a floor: an 8000-byte legacy file over an
// empty current file stays put, while 9000 bytes over the same empty file is copied. Equal
// 8192-byte files are not copied. The lambda turns each case's name into the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyCopyTest,
                         testing::Values(CopyCase{"freshSchemaGivesWay", 4096, 1 << 20, true},
                                         CopyCase{"largerCurrentStays", 2 << 20, 1 << 20, false},
                                         CopyCase{"largerLegacyWins", 1 << 20, 2 << 20, true},
                                         CopyCase{"bothEmptySchemas", 8192, 8192, false},
                                         CopyCase{"smallLegacyIgnored", 0, 8000, false},
                                         CopyCase{"missingCurrent", 0, 9000, true}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(PathsTest, CopyNeverLeavesAStaleWriteAheadLogBeside) {
    // The current database has a -wal and -shm; the legacy one has no -wal.
    // Applying the old -wal to the copied file would corrupt it.
    writeCurrent("quarn.sqlite", 4096);
    writeCurrent("quarn.sqlite-wal", 500);
    writeCurrent("quarn.sqlite-shm", 300);
    writeLegacy("wendrill.sqlite", 1 << 20);
    writeLegacy("wendrill.sqlite-shm", 77);
    Paths::migrateLegacyData(folders);
    // After the copy the current -wal is gone and the -shm is the legacy one of 77 bytes, so no
    // sidecar from the replaced database remains.
    EXPECT_EQ(fsys::file_size(support() / "quarn.sqlite"), 1u << 20);
    EXPECT_FALSE(fsys::exists(support() / "quarn.sqlite-wal"));
    EXPECT_EQ(fsys::file_size(support() / "quarn.sqlite-shm"), 77u);
}

TEST_F(PathsTest, MigrationRunsOncePerProcess) {
    // The first call may be any test's; after it, nothing moves.
    Paths::migrateLegacyDataIfNeeded(Folders::under(dir / "first"));
    writeLegacy("wendrill.sqlite", 9000);
    // Whatever the first call in this process was, this one does nothing, so the legacy database
    // written just above is neither moved nor copied.
    Paths::migrateLegacyDataIfNeeded(folders);
    EXPECT_TRUE(fsys::exists(legacy() / "wendrill.sqlite"));
    EXPECT_FALSE(fsys::exists(support()));
}

TEST_F(PathsTest, AgentBinaryMustBeAnExecutableBesideTheProgram) {
    // The three steps give the accepted case: no file fails, a file without execute permission
    // fails, mode 0755 passes, and a directory with that name fails.
    EXPECT_FALSE(Paths::agentBinaryPath(dir.path()).has_value());
    test::writeFile(dir / "QuarnAgent", "not executable");
    EXPECT_FALSE(Paths::agentBinaryPath(dir.path()).has_value());
    fsys::permissions(dir / "QuarnAgent", fsys::perms(0755));
    EXPECT_EQ(Paths::agentBinaryPath(dir.path()), dir / "QuarnAgent");
    fsys::remove(dir / "QuarnAgent");
    fsys::create_directory(dir / "QuarnAgent");
    EXPECT_FALSE(Paths::agentBinaryPath(dir.path()).has_value());
}

}  // namespace
}  // namespace quarn
