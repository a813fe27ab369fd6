/*
 * Provides a SQLite VFS that wraps the default one so tests can make file writes fail on demand.
 * Each file opened through it is a ShimFile header followed in the same block by the real VFS's
 * file, and every file and VFS call is forwarded to the real one. The one exception is xWrite,
 * which first asks the owning FailingVfs whether to refuse with SQLITE_IOERR_WRITE. The
 * constructor registers the shim as the default VFS, and the destructor unregisters it. Calling
 * failWritesAfter arms the counter that shouldFail decrements atomically on each write, and disarm
 * turns refusals off again.
 */
#include "store/FailingVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace quarn::test {
namespace {

// Per-file block that SQLite allocates as szOsFile bytes. The shim header sits in front, and the
// real VFS's file fills the rest of the block.
struct ShimFile {
    sqlite3_file base;   // must come first: SQLite sees this
    sqlite3_file* real;  // the default VFS's file, placed right after this struct
    FailingVfs* owner;
};

// Kept in the shim VFS's pAppData, so every VFS and file call can reach both the wrapped VFS and
// the FailingVfs that decides on failures.
struct ShimData {
    sqlite3_vfs* real;
    FailingVfs* owner;
};

// The cast is valid because base is the first member, so the sqlite3_file pointer SQLite hands
// back is the address of the ShimFile.
ShimFile* shimOf(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }
sqlite3_file* realOf(sqlite3_file* file) { return shimOf(file)->real; }
sqlite3_vfs* realVfs(sqlite3_vfs* vfs) { return static_cast<ShimData*>(vfs->pAppData)->real; }

// --- File methods: each forwards to the real file; xWrite may refuse. ---

int shimClose(sqlite3_file* f) {
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    // Clearing pMethods marks this shim file as closed, so SQLite forwards no further close to the
    // real file.
    f->pMethods = nullptr;
    return rc;
}
int shimRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int shimWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    // The check comes before forwarding, so a refused write never reaches disk. Journal and WAL
    // files are opened through the same VFS, so their writes are counted and refused too.
    if (shimOf(f)->owner->shouldFail()) return SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int shimSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int shimCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

// Version 3 table. The entries must follow the field order of sqlite3_io_methods: close, read,
// write and so on, ending with fetch and unfetch.
const sqlite3_io_methods shimMethods = {
    3,          shimClose,     shimRead,          shimWrite,       shimTruncate,
    shimSync,   shimFileSize,  shimLock,          shimUnlock,      shimCheckReservedLock,
    shimFileControl, shimSectorSize, shimDeviceCharacteristics, shimShmMap, shimShmLock,
    shimShmBarrier,  shimShmUnmap,   shimFetch,         shimUnfetch,
};

// --- VFS methods: opening wraps the file; the rest forward with the real VFS. ---

int shimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = shimOf(file);
    // The real file lives straight after the header, in the szOsFile bytes the constructor
    // reserved for it.
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->owner = static_cast<ShimData*>(vfs->pAppData)->owner;
    // Zeroing the real file first means its pMethods stays null if the real xOpen fails before
    // setting it, which the check below relies on.
    std::memset(shim->real, 0, static_cast<size_t>(realVfs(vfs)->szOsFile));
    const int rc = realVfs(vfs)->xOpen(realVfs(vfs), name, shim->real, flags, outFlags);
    // SQLite calls xClose only when pMethods is set.
    file->pMethods = shim->real->pMethods != nullptr ? &shimMethods : nullptr;
    return rc;
}
int shimDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}
int shimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}
int shimFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}
void* shimDlOpen(sqlite3_vfs* vfs, const char* name) { return realVfs(vfs)->xDlOpen(realVfs(vfs), name); }
void shimDlError(sqlite3_vfs* vfs, int size, char* out) { realVfs(vfs)->xDlError(realVfs(vfs), size, out); }
void (*shimDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}
void shimDlClose(sqlite3_vfs* vfs, void* handle) { realVfs(vfs)->xDlClose(realVfs(vfs), handle); }
int shimRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}
int shimSleep(sqlite3_vfs* vfs, int micros) { return realVfs(vfs)->xSleep(realVfs(vfs), micros); }
int shimCurrentTime(sqlite3_vfs* vfs, double* out) { return realVfs(vfs)->xCurrentTime(realVfs(vfs), out); }
int shimGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xGetLastError(realVfs(vfs), size, out);
}
int shimCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return realVfs(vfs)->xCurrentTimeInt64(realVfs(vfs), out);
}

}  // namespace

// The default VFS must be looked up before the shim is registered as default, or the lookup would
// find the shim itself.
FailingVfs::FailingVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    if (real_ == nullptr) throw std::runtime_error("no default SQLite VFS");
    shim_ = new sqlite3_vfs{};
    // Version 2 covers xCurrentTimeInt64 but none of the version 3 system-call hooks, which this
    // shim does not provide.
    shim_->iVersion = 2;
    // Reserves room for the shim header plus the real VFS's own file, laid out as shimOpen
    // expects.
    shim_->szOsFile = static_cast<int>(sizeof(ShimFile)) + real_->szOsFile;
    shim_->mxPathname = real_->mxPathname;
    shim_->zName = "quarn-failing-vfs";
    shim_->pAppData = new ShimData{real_, this};
    shim_->xOpen = shimOpen;
    shim_->xDelete = shimDelete;
    shim_->xAccess = shimAccess;
    shim_->xFullPathname = shimFullPathname;
    shim_->xDlOpen = shimDlOpen;
    shim_->xDlError = shimDlError;
    shim_->xDlSym = shimDlSym;
    shim_->xDlClose = shimDlClose;
    shim_->xRandomness = shimRandomness;
    shim_->xSleep = shimSleep;
    shim_->xCurrentTime = shimCurrentTime;
    shim_->xGetLastError = shimGetLastError;
    shim_->xCurrentTimeInt64 = shimCurrentTimeInt64;
    // The second argument 1 makes the shim the default VFS, so connections opened without naming a
    // VFS go through it.
    sqlite3_vfs_register(shim_, 1);
}

FailingVfs::~FailingVfs() {
    // The VFS is unregistered before its structures are freed, so SQLite keeps no pointer to freed
    // memory.
    sqlite3_vfs_unregister(shim_);
    delete static_cast<ShimData*>(shim_->pAppData);
    delete shim_;
}

void FailingVfs::failWritesAfter(int allowed) {
    // The refusal count is reset and the budget set before armed_ becomes true, so shouldFail
    // never runs armed with a stale budget. Example: with failWritesAfter(2), fetch_sub returns 2
    // and then 1, so those two writes pass; the third write sees 0 and fails, and refused()
    // becomes 1.
    refused_.store(0);
    remaining_.store(allowed);
    armed_.store(true);
}

// The counters are left as they are, so refused() still reports the last armed run.
void FailingVfs::disarm() { armed_.store(false); }

bool FailingVfs::shouldFail() {
    if (!armed_.load()) return false;
    // fetch_sub keeps going below zero on each refused write, so every write after the budget is
    // refused until disarm or a new arming.
    if (remaining_.fetch_sub(1) > 0) return false;
    refused_.fetch_add(1);
    return true;
}

}  // namespace quarn::test
