// A test VFS that wraps SQLite's default one and makes file writes fail on
// demand, to see how the store behaves when the disk fails mid-transaction.
// While it exists it is the default VFS of every connection opened.
#pragma once

#include <atomic>

struct sqlite3_vfs;

namespace quarn::test {

class FailingVfs {
public:
    FailingVfs();
    ~FailingVfs();
    FailingVfs(const FailingVfs&) = delete;
    FailingVfs& operator=(const FailingVfs&) = delete;

    // The next `allowed` writes succeed; every write after them fails with
    // SQLITE_IOERR_WRITE until disarm().
    void failWritesAfter(int allowed);
    void disarm();
    // Writes that were refused since the last arming.
    int refused() const { return refused_.load(); }

    // Called by the file methods: true when this write must fail.
    bool shouldFail();

private:
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs* shim_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<int> remaining_{0};
    std::atomic<int> refused_{0};
};

}  // namespace quarn::test
