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

// Bytes the check read at its start, after a touch and after ten ticks and
// their fold, on a history of `fillerMiB` megabytes more.
struct Reads {
    uint64_t start = 0;
    uint64_t touch = 0;
    uint64_t fold = 0;
};

Reads readsOn(int64_t fillerMiB) {
    TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    {
        Store filler(file);
        const std::string body(static_cast<std::size_t>(test::MiB), 'x');
        for (int64_t i = 0; i < fillerMiB; ++i) filler.saveNote(Note{"pid:" + std::to_string(i), "f", body, "m", 0});
    }
    auto db = Database::open(file);
    Store store(db);
    OverwriteCheck check(*db);
    Reads reads;
    reads.start = check.bytesRead();

    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(check.holdsWhatWasFolded(*db));
    reads.touch = check.bytesRead() - reads.start;

    const uint64_t before = check.bytesRead();
    std::vector<EnrichedProcess> processes;
    for (int pid = 1; pid <= 200; ++pid) processes.push_back(test::process(pid, now));
    for (int i = 0; i < 10; ++i) {
        store.flush(now + 60 * i, processes, test::machineAt(now + 60 * i), 32 * test::MiB, 1.0);
        EXPECT_TRUE(check.holdsWhatWasFolded(*db));
    }
    db->foldLog();
    EXPECT_TRUE(check.holdsWhatWasFolded(*db));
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

}  // namespace
}  // namespace quarn
