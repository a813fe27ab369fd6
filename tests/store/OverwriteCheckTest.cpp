// What the collector's watch over its file costs: what was written since it
// last looked, never the size of the history.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "kit/store/OverwriteCheck.h"
#include "kit/store/Store.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;
using test::TempDir;

constexpr int64_t now = 1'700'000'000;

// Bytes the check read at its start, after a touch, over ten ticks and
// after their fold, on a history of `fillerMiB` megabytes more; with
// `noted`, the connection notes the frames it writes, as the collector's does.
struct Reads {
    uint64_t start = 0;
    uint64_t touch = 0;
    uint64_t ticks = 0;
    uint64_t fold = 0;
    uint32_t frames = 0;  // the ten ticks wrote
};

Reads readsOn(int64_t fillerMiB, bool noted = false) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    {
        Store filler(file);
        const std::string body(static_cast<std::size_t>(test::MiB), 'x');
        for (int64_t i = 0; i < fillerMiB; ++i) filler.saveNote(Note{"pid:" + std::to_string(i), "f", body, "m", 0});
    }
    auto db = Database::open(file, false, {}, noted);
    Store store(db);
    // A log that starts over under a connection that notes nothing is a
    // doubt: the check starts on a log that holds a frame.
    store.setMeta("started", "1");
    OverwriteCheck check(*db);
    Reads reads;
    reads.start = check.bytesRead();

    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(check.verdict(*db), OverwriteCheck::Verdict::holds);
    reads.touch = check.bytesRead() - reads.start;

    const uint64_t before = check.bytesRead();
    std::vector<EnrichedProcess> processes;
    for (int pid = 1; pid <= 200; ++pid) processes.push_back(test::process(pid, now));
    // The first write of the fresh log starts it over (the witness is read
    // again); the other nine are counted.
    uint64_t afterFirst = 0;
    uint32_t framesAfterFirst = 0;
    for (int i = 0; i < 10; ++i) {
        store.flush(now + 60 * i, processes, test::machineAt(now + 60 * i), 32 * test::MiB, 1.0);
        EXPECT_EQ(check.verdict(*db), OverwriteCheck::Verdict::holds);
        if (i > 0) continue;
        afterFirst = check.bytesRead();
        framesAfterFirst = db->logIndex().value_or(Database::LogIndex{}).lastFrame;
    }
    reads.ticks = check.bytesRead() - afterFirst;
    reads.frames = db->logIndex().value_or(Database::LogIndex{}).lastFrame - framesAfterFirst;
    db->foldLog();
    EXPECT_EQ(check.verdict(*db), OverwriteCheck::Verdict::holds);
    reads.fold = check.bytesRead() - before;
    return reads;
}

TEST(OverwriteCheckTest, ALookReadsWhatWasWrittenNotTheWholeFile) {
    const Reads small = readsOn(2);
    const Reads large = readsOn(64);
    const uint64_t witness = OverwriteCheck::witnessPages * 4096;
    // The start reads the witness, a touch only the witness again: the
    // first page, the last, the meta table's.
    EXPECT_LE(large.start, witness + 4 * 4096);
    EXPECT_GE(large.touch, 3 * 4096u);
    EXPECT_LE(large.touch, witness + 4 * 4096);
    // Ten ticks and their fold: their frames once each as they come, then
    // the pages folded and the witness: the same on 2 MiB as on 64.
    EXPECT_LE(large.fold, 3 * small.fold / 2);
    EXPECT_LT(large.fold, 4 * test::MiB);
}

// The collector's own commits are noted as it writes them: a look reads
// only their headers from the log, to see that it still holds them.
TEST(OverwriteCheckTest, TheCollectorsOwnFramesAreNotReadBack) {
    const Reads read = readsOn(2);
    const Reads noted = readsOn(2, true);
    ASSERT_GT(noted.frames, 10u);
    EXPECT_GE(read.ticks, uint64_t{read.frames} * 4096);
    EXPECT_EQ(noted.ticks, uint64_t{noted.frames} * 24);
    EXPECT_LT(noted.fold, read.fold);
}

// Frames the collector wrote in a transaction it rolled back are written
// over by the next commit, another program's: the log's headers tell them
// from the notes, and a fold of them is a fold.
TEST(OverwriteCheckTest, FramesWrittenOverAfterARollbackAreReadFromTheLog) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    { Store made(file); }
    auto db = Database::open(file, false, {}, true);
    Store store(db);
    store.setMeta("k", "v");
    OverwriteCheck check(*db);
    // A cache of two pages spills the transaction's pages into the log.
    db->exec("PRAGMA cache_size=2");
    db->exec("BEGIN IMMEDIATE");
    for (int i = 0; i < 40; ++i) db->exec("INSERT INTO note (key, title, body, source, updated_at) VALUES ('k" +
                                          std::to_string(i) + "', 't', '" + std::string(2000, 'x') + "', 'm', 1)");
    const uint32_t committed = db->logIndex()->lastFrame;
    db->exec("ROLLBACK");
    {
        auto other = Database::open(file);
        other->exec("INSERT OR REPLACE INTO meta (k, v) VALUES ('other', '" + std::string(3000, 'o') + "')");
        for (int i = 0; i < 20; ++i) other->exec("INSERT INTO event (ts, kind, payload) VALUES (1, 'e', '" +
                                                 std::string(3000, 'e') + "')");
        ASSERT_GT(other->logIndex()->lastFrame, committed + 2);
    }
    EXPECT_EQ(check.verdict(*db), OverwriteCheck::Verdict::holds);
    Database::open(file)->foldLog();
    EXPECT_EQ(check.verdict(*db), OverwriteCheck::Verdict::holds);
}

}  // namespace
}  // namespace quarn
