/*
 * Registers a SQLite VFS that passes every file and VFS call to the default VFS and, for
 * write-ahead log files only, notes each frame written: its header bytes and a pageDigest of its
 * page. fileWrite feeds each successful write to the log's Notes, which pairs a frame header with
 * the page written straight after it and files the pair under its 1-based frame number. Any write
 * of another shape, a failed write or a truncate drops every note. Databases opened with vfsName()
 * get this VFS, and their notes are read back through find, or through take, which also drops
 * them.
 */
#include "kit/store/WrittenFrames.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>

#include "kit/store/PageDigest.h"

namespace quarn::written_frames {
namespace {

// The log's file: a 32-byte header, then frames of a 24-byte header and a
// page. SQLite writes a frame as two writes, its header and then its page.
constexpr sqlite3_int64 logHeaderBytes = 32;

// A power of two has one bit set, so amount & (amount - 1) is 0: 4096 passes, 4000 does not.
bool isPageSize(int amount) { return amount >= 512 && amount <= 65536 && (amount & (amount - 1)) == 0; }

// What one log file's writes noted.
class Notes {
public:
    // A write of headerBytes at or past the log header becomes the pending header; a page-sized
    // write landing right after it completes a frame note; any other write clears all notes.
    void written(const char* data, int amount, sqlite3_int64 offset) {
        std::lock_guard guard(lock_);
        if (amount == headerBytes && offset >= logHeaderBytes) {
            // A frame's header: its page follows (or, when SQLite rewrites
            // the running checksums, only the header changes).
            pendingHeader_.emplace();
            // Kept so the page write that follows can be filed with it.
            std::memcpy(pendingHeader_->data(), data, headerBytes);
            pendingAt_ = offset;
            // Once the page size is known and the offset sits on a frame boundary, a header
            // rewritten for a frame already noted replaces that note's header and keeps its
            // digest.
            if (const auto frame = frameOfHeader(offset)) {
                if (const auto note = frames_.find(*frame); note != frames_.end()) note->second.header = *pendingHeader_;
            }
            return;
        }
        // The page must start right after the pending header, and that header must sit on a frame
        // boundary for this page size. With 4096-byte pages and 24-byte headers, frames start at
        // 32, 4152, 8272 and so on.
        if (isPageSize(amount) && pendingHeader_ && offset == pendingAt_ + headerBytes &&
            (pendingAt_ - logHeaderBytes) % (amount + headerBytes) == 0) {
            // Taken from the write itself; frameOfHeader needs it to place later headers.
            pageSize_ = amount;
            // 1-based: a header at 32 gives (32 - 32) / 4120 + 1 = 1, one at 4152 gives 2.
            const auto frame = static_cast<uint32_t>((pendingAt_ - logHeaderBytes) / (amount + headerBytes) + 1);
            // A frame written again replaces its earlier note.
            frames_[frame] = Note{*pendingHeader_, pageDigest(data, static_cast<std::size_t>(amount))};
            // Cleared so a second page-sized write cannot reuse the same header.
            pendingHeader_.reset();
            return;
        }
        // The log's own header (a log started over), or a write of any other
        // shape: what was noted may no longer be what the log holds.
        forgetAll();
    }

    // The log was cut short, or a write to it failed.
    void forget() {
        std::lock_guard guard(lock_);
        forgetAll();
    }

    // Returns a copy of one frame's note, or nullopt; the note is kept.
    std::optional<Note> find(uint32_t frame) {
        std::lock_guard guard(lock_);
        const auto note = frames_.find(frame);
        if (note == frames_.end()) return std::nullopt;
        return note->second;
    }

    // Returns to - from slots, slot i holding frame from + 1 + i or nullopt, then drops every note
    // up to and including frame to, even those at or below from. For from 3 and to 6, frames 4, 5
    // and 6 fill slots 0, 1 and 2. When to is not above from the result is empty, yet notes up to
    // to are still dropped.
    std::vector<std::optional<Note>> take(uint32_t from, uint32_t to) {
        std::lock_guard guard(lock_);
        std::vector<std::optional<Note>> notes;
        if (to > from) notes.resize(to - from);
        for (auto it = frames_.upper_bound(from); it != frames_.end() && it->first <= to; ++it) {
            // Frame from + 1 lands in slot 0.
            notes[it->first - from - 1] = it->second;
        }
        frames_.erase(frames_.begin(), frames_.upper_bound(to));
        return notes;
    }

private:
    // pageSize_ is kept.
    void forgetAll() {
        frames_.clear();
        pendingHeader_.reset();
    }

    // nullopt before any page has been seen or when offset is off a frame boundary.
    std::optional<uint32_t> frameOfHeader(sqlite3_int64 offset) const {
        if (pageSize_ == 0 || (offset - logHeaderBytes) % (pageSize_ + headerBytes) != 0) return std::nullopt;
        return static_cast<uint32_t>((offset - logHeaderBytes) / (pageSize_ + headerBytes) + 1);
    }

    std::mutex lock_;
    int pageSize_ = 0;  // learnt from the first page written
    // The latest frame header whose page has not yet been written.
    std::optional<std::array<char, headerBytes>> pendingHeader_;
    // Where the pending header was written.
    sqlite3_int64 pendingAt_ = 0;
    // Ordered by frame number so take can walk and drop a range.
    std::map<uint32_t, Note> frames_;
};

// A file of this VFS: the default VFS's file, and the notes of a log.
struct File {
    sqlite3_file base;   // must come first: SQLite sees this
    sqlite3_file* real;  // the default VFS's file
    Notes* notes;        // a log's; null for any other file
};

// Works because base sits at offset 0 of the block SQLite allocates with szOsFile = sizeof(File).
File* fileOf(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return fileOf(f)->real; }
const sqlite3_io_methods& realMethods(sqlite3_file* f) { return *realOf(f)->pMethods; }

// The VFS every call is passed to: the default one, SQLite's own for Unix,
// whose files have every method of this one.
sqlite3_vfs* realVfs() { return sqlite3_vfs_find(nullptr); }

// --- File methods: each passes the call on; a log's writes are noted. ---

int fileClose(sqlite3_file* f) {
    File* file = fileOf(f);
    // The inner file is closed and freed before the notes are deleted; clearing pMethods marks
    // this file closed.
    const int rc = file->real->pMethods != nullptr ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    sqlite3_free(file->real);
    delete file->notes;
    file->real = nullptr;
    file->notes = nullptr;
    f->pMethods = nullptr;
    return rc;
}
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return realMethods(f).xRead(realOf(f), buffer, amount, offset);
}
// Only successful writes are noted; after a failed one the log's bytes are unknown, so every note
// is dropped.
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    const int rc = realMethods(f).xWrite(realOf(f), buffer, amount, offset);
    if (Notes* notes = fileOf(f)->notes) {
        if (rc == SQLITE_OK) {
            notes->written(static_cast<const char*>(buffer), amount, offset);
        } else {
            notes->forget();
        }
    }
    return rc;
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    // Notes are dropped before the call and whatever it returns, since frames past size no longer
    // exist once it succeeds.
    if (Notes* notes = fileOf(f)->notes) notes->forget();
    return realMethods(f).xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) { return realMethods(f).xSync(realOf(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f).xFileSize(realOf(f), size); }
int fileLock(sqlite3_file* f, int level) { return realMethods(f).xLock(realOf(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return realMethods(f).xUnlock(realOf(f), level); }
int fileCheckReservedLock(sqlite3_file* f, int* out) { return realMethods(f).xCheckReservedLock(realOf(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return realMethods(f).xFileControl(realOf(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return realMethods(f).xSectorSize(realOf(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return realMethods(f).xDeviceCharacteristics(realOf(f)); }
int fileShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realMethods(f).xShmMap(realOf(f), page, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realMethods(f).xShmLock(realOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { realMethods(f).xShmBarrier(realOf(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return realMethods(f).xShmUnmap(realOf(f), deleteFlag); }
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return realMethods(f).xFetch(realOf(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return realMethods(f).xUnfetch(realOf(f), offset, page);
}

// Version 3, so SQLite uses the shared-memory and memory-map methods, each passed on like the
// rest.
const sqlite3_io_methods fileMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

// --- VFS methods: opening wraps the file; the rest are passed on. ---

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    sqlite3_vfs* real = realVfs();
    File* file = fileOf(f);
    // Cleared first so that a failed open leaves nothing for fileClose to free and pMethods null,
    // which tells SQLite not to close the file.
    file->real = nullptr;
    file->notes = nullptr;
    f->pMethods = nullptr;
    auto* inner = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
    if (inner == nullptr) return SQLITE_NOMEM;
    // Zeroed so inner->pMethods reads null if the default xOpen fails before setting it.
    std::memset(inner, 0, static_cast<std::size_t>(real->szOsFile));
    const int rc = real->xOpen(real, name, inner, flags, outFlags);
    // An open reporting success but setting no methods is treated as failed.
    if (rc != SQLITE_OK || inner->pMethods == nullptr) {
        if (inner->pMethods != nullptr) inner->pMethods->xClose(inner);
        sqlite3_free(inner);
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    file->real = inner;
    // Only files opened as a write-ahead log get notes; fileWrite and fileTruncate skip all
    // others.
    if ((flags & SQLITE_OPEN_WAL) != 0) file->notes = new Notes;
    f->pMethods = &fileMethods;
    return SQLITE_OK;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs()->xDelete(realVfs(), name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs()->xAccess(realVfs(), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return realVfs()->xFullPathname(realVfs(), name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return realVfs()->xDlOpen(realVfs(), name); }
void vfsDlError(sqlite3_vfs*, int size, char* out) { realVfs()->xDlError(realVfs(), size, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return realVfs()->xDlSym(realVfs(), handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) { realVfs()->xDlClose(realVfs(), handle); }
int vfsRandomness(sqlite3_vfs*, int size, char* out) { return realVfs()->xRandomness(realVfs(), size, out); }
int vfsSleep(sqlite3_vfs*, int micros) { return realVfs()->xSleep(realVfs(), micros); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return realVfs()->xCurrentTime(realVfs(), out); }
int vfsGetLastError(sqlite3_vfs*, int size, char* out) { return realVfs()->xGetLastError(realVfs(), size, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return realVfs()->xCurrentTimeInt64(realVfs(), out);
}

constexpr const char* name = "quarn-written-frames";

sqlite3_vfs* registered() {
    // Built and registered on the first call only, since a static local's initialiser runs once
    // even under concurrent calls; the VFS is never unregistered or freed.
    static sqlite3_vfs* vfs = [] {
        auto* made = new sqlite3_vfs{};
        made->iVersion = 2;
        made->szOsFile = static_cast<int>(sizeof(File));
        made->mxPathname = realVfs()->mxPathname;
        made->zName = name;
        made->xOpen = vfsOpen;
        made->xDelete = vfsDelete;
        made->xAccess = vfsAccess;
        made->xFullPathname = vfsFullPathname;
        made->xDlOpen = vfsDlOpen;
        made->xDlError = vfsDlError;
        made->xDlSym = vfsDlSym;
        made->xDlClose = vfsDlClose;
        made->xRandomness = vfsRandomness;
        made->xSleep = vfsSleep;
        made->xCurrentTime = vfsCurrentTime;
        made->xGetLastError = vfsGetLastError;
        made->xCurrentTimeInt64 = vfsCurrentTimeInt64;
        // Passing 0 keeps it from becoming the default, so only opens naming it use it.
        sqlite3_vfs_register(made, 0);
        return made;
    }();
    return vfs;
}

}  // namespace

// The name to pass when opening a database; the first call registers the VFS.
const char* vfsName() { return registered()->zName; }

namespace {

Notes* notesOf(sqlite3_file* log) {
    // Comparing the methods table ensures only files opened by this VFS are cast to File; files
    // that are not logs also yield null.
    if (log == nullptr || log->pMethods != &fileMethods) return nullptr;
    return fileOf(log)->notes;
}

}  // namespace

std::vector<std::optional<Note>> take(sqlite3_file* log, uint32_t from, uint32_t to) {
    Notes* notes = notesOf(log);
    // Without notes the caller still gets to - from empty slots, the same shape Notes::take
    // returns.
    if (notes == nullptr) return std::vector<std::optional<Note>>(to > from ? to - from : 0);
    return notes->take(from, to);
}

std::optional<Note> find(sqlite3_file* log, uint32_t frame) {
    Notes* notes = notesOf(log);
    // nullopt both for a file without notes and for a frame not noted.
    return notes != nullptr ? notes->find(frame) : std::nullopt;
}

}  // namespace quarn::written_frames
