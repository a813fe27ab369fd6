// The app's long-lived store behind the history thread, while the file
// under it changes: the collector opens a replaced or overwritten file
// again, and so must the app, or it reads the old file and saves the
// user's notes where nobody reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/model/HistoryLoader.h"
#include "kit/store/Database.h"
#include "kit/store/Store.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

// A database of its own at `file`, whole, with the note "pid:1" = `body`.
void makeDatabase(const fsys::path& file, const std::string& body) {
    Store store(file);
    store.saveNote(Note{"pid:1", "proc", body, "manual", 0});
}

std::optional<std::string> noteInFile(const fsys::path& file, const std::string& key) {
    std::optional<std::string> body;
    Database::open(file, true)->query("SELECT body FROM note WHERE key = ?1", {SQLValue::text(key)},
                                      [&](const Row& row) { body = row.text(0); });
    return body;
}

TEST(HistoryLoaderTest, EveryJobUsesTheFileAtThePathNow) {
    struct Case {
        const char* name;
        // Changes the file under the loader the way a user or the collector would.
        void (*change)(const fsys::path& file, const fsys::path& folder);
        std::string noteBefore;  // what the first note read gives after the change
    };
    const Case cases[] = {
        {"replaced by another file",
         [](const fsys::path& file, const fsys::path& folder) {
             makeDatabase(folder / "restored.sqlite", "restored");
             fsys::rename(folder / "restored.sqlite", file);
         },
         "restored"},
        {"deleted, and made again",
         [](const fsys::path& file, const fsys::path&) {
             fsys::remove(file);
             makeDatabase(file, "made again");
         },
         "made again"},
        {"its log deleted",
         [](const fsys::path& file, const fsys::path&) { fsys::remove(file.string() + "-wal"); },
         "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fsys::path file = dir / "quarn.sqlite";
        makeDatabase(file, "first");
        HistoryLoader history(file);
        ASSERT_EQ(history.note("pid:1")->body, "first");
        history.saveNote("pid:2", "proc", "before");

        c.change(file, dir.path());

        ASSERT_TRUE(history.note("pid:1"));
        EXPECT_EQ(history.note("pid:1")->body, c.noteBefore);
        history.saveNote("pid:3", "proc", "saved after");
        history.recordAction("terminate", "proc pid 3");
        // Where anyone else opening the path reads it.
        EXPECT_EQ(noteInFile(file, "pid:3"), "saved after");
        EXPECT_EQ(Database::open(file, true)->scalarInt("SELECT count(*) FROM event WHERE kind = 'terminate'"), 1);
    }
}

// A file that cannot be opened any more fails the job that finds it; the
// next job tries again, and works once the file is back.
TEST(HistoryLoaderTest, AFileThatCannotBeOpenedFailsTheJobUntilItIsBack) {
    test::TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    makeDatabase(file, "first");
    HistoryLoader history(file);
    test::writeFile(dir / "text", "these are notes, not a database; " + std::string(4096, 'x'));
    fsys::rename(dir / "text", file);

    EXPECT_THROW(history.note("pid:1"), DBError);
    history.recordAction("terminate", "lost");  // never throws
    EXPECT_THROW(history.saveNote("pid:2", "proc", "lost"), DBError);

    fsys::remove(file);
    makeDatabase(file, "back");
    ASSERT_TRUE(history.note("pid:1"));
    EXPECT_EQ(history.note("pid:1")->body, "back");
}

}  // namespace
}  // namespace quarn
