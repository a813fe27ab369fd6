// The exclusive lock a collector holds on its database file: one holder per
// file whatever name reaches it, nothing but a regular file, nothing
// written, and the holder named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/ProcessSource.h"
#include "testlib/ChildProcess.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

TEST(FileLockTest, OneHolderPerFileWhateverNameReachesIt) {
    test::TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    test::writeFile(file, "content");
    fsys::create_symlink(file, dir / "alias.sqlite");
    fsys::create_hard_link(file, dir / "linked.sqlite");
    fsys::create_directories(dir / "sub");
    const auto before = fs::fileState(file);

    {
        const FileLock first = FileLock::tryAcquire(file);
        ASSERT_TRUE(first.held());
        EXPECT_EQ(first.identity(), before->identity);
        for (const fsys::path& name : {file, dir / "alias.sqlite", dir / "linked.sqlite", dir / "sub" / ".." / "quarn.sqlite"}) {
            const FileLock second = FileLock::tryAcquire(name);
            EXPECT_FALSE(second.held()) << name;
            EXPECT_TRUE(second.heldElsewhere()) << name;
            EXPECT_EQ(FileLock::holderPID(name), ::getpid()) << name;
        }
        EXPECT_FALSE(FileLock::isFree(dir / "linked.sqlite"));
    }
    // Released with the object; nothing was written to the file.
    EXPECT_TRUE(FileLock::tryAcquire(dir / "alias.sqlite").held());
    EXPECT_FALSE(FileLock::holderPID(file));
    EXPECT_EQ(fs::fileState(file), before);
    EXPECT_EQ(test::readFile(file), "content");
}

TEST(FileLockTest, NothingButAnExistingRegularFileIsLocked) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fsys::create_symlink(dir / "fifo", dir / "to-fifo");
    fsys::create_directories(dir / "folder");
    struct Case {
        const char* name;
        int error;
    };
    // A FIFO must not hang the open waiting for a writer.
    const Case cases[] = {{"fifo", EINVAL}, {"to-fifo", EINVAL}, {"folder", EISDIR}, {"missing", ENOENT}};
    for (const auto& c : cases) {
        const FileLock lock = FileLock::tryAcquire(dir / c.name);
        EXPECT_FALSE(lock.held()) << c.name;
        EXPECT_FALSE(lock.heldElsewhere()) << c.name;
        EXPECT_EQ(lock.error(), c.error) << c.name;
        EXPECT_FALSE(lock.identity()) << c.name;
    }
    EXPECT_FALSE(fsys::exists(dir / "missing"));
}

// A draft being made: created new (never through a link) and locked, so a
// collector starting meanwhile sees that someone is still making it.
TEST(FileLockTest, ACreatedFileIsNewAndLockedWhileItIsMade) {
    test::TempDir dir;
    const fsys::path draft = dir / "quarn.sqlite.new-1";
    test::writeFile(dir / "victim", "keep");
    fsys::create_symlink(dir / "victim", dir / "quarn.sqlite.new-2");
    {
        const FileLock made = FileLock::create(draft);
        ASSERT_TRUE(made.held());
        EXPECT_EQ(made.identity(), fs::fileState(draft)->identity);
        EXPECT_FALSE(FileLock::isFree(draft));
        EXPECT_EQ(FileLock::create(draft).error(), EEXIST);
    }
    EXPECT_TRUE(FileLock::isFree(draft));
    EXPECT_EQ(FileLock::create(dir / "quarn.sqlite.new-2").error(), EEXIST);
    EXPECT_EQ(test::readFile(dir / "victim"), "keep");
    // A link is never followed to find out.
    EXPECT_FALSE(FileLock::isFree(dir / "quarn.sqlite.new-2"));
}

TEST(FileLockTest, AnotherProcessHoldingTheLockIsNamed) {
    test::TempDir dir;
    const fsys::path file = dir / "quarn.sqlite";
    test::writeFile(file, "");
    // One process that takes the lock itself and keeps it.
    test::ChildProcess child({"python3", "-c",
                              "import fcntl, sys, time\n"
                              "f = open(sys.argv[1])\n"
                              "fcntl.flock(f, fcntl.LOCK_EX)\n"
                              "print('ready', flush=True)\n"
                              "time.sleep(60)\n",
                              file.string()});
    ASSERT_EQ(child.readLine(), "ready");

    const FileLock refused = FileLock::tryAcquire(file);
    EXPECT_TRUE(refused.heldElsewhere());
    EXPECT_EQ(FileLock::holderPID(file), child.pid());
    EXPECT_TRUE(ProcessSource::system().holdsFileLock(child.pid(), file));
    EXPECT_FALSE(ProcessSource::system().holdsFileLock(::getpid(), file));

    child.stop();
    EXPECT_TRUE(FileLock::tryAcquire(file).held());
}

}  // namespace
}  // namespace quarn
