#include "kit/store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace quarn {
namespace {

constexpr int busyTimeoutMs = 5000;

// Read-write + create, or read-only; always serialized ("full mutex").
constexpr int readWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
constexpr int readOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;

// The first setting of a read-write connection, then the others in order.
constexpr const char* walSetting = "PRAGMA journal_mode=WAL";
constexpr const char* writerSettings[] = {
    "PRAGMA synchronous=NORMAL",
    "PRAGMA foreign_keys=ON",
    "PRAGMA temp_store=MEMORY",
    "PRAGMA cache_size=-16000",
};

// Turning a new file over to the write-ahead log is refused at once, busy
// timeout or not, while another connection is doing the same; the switch is
// tried again for up to about two seconds.
constexpr int walAttempts = 400;
constexpr auto walRetryPause = std::chrono::milliseconds(5);

std::string codeMessage(int code) { return "rc=" + std::to_string(code); }

// Finalizes on every path of the one-shot helpers.
struct FinalizeGuard {
    Statement& statement;
    ~FinalizeGuard() { statement.finalize(); }
};

}  // namespace

void Database::Closer::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }

std::shared_ptr<Database> Database::open(const std::filesystem::path& path, bool readOnly,
                                         const OpenCheck& beforeSettings, bool noteWrittenFrames) {
    auto db = std::make_shared<Database>(Token{}, path, readOnly, noteWrittenFrames);
    try {
        if (beforeSettings) beforeSettings(*db);
        db->configure();
    } catch (...) {
        // The connection goes with `db`, and a connection that was refused
        // leaves the file as it found it: no log beside it is folded in.
        db->skipCheckpointOnClose();
        throw;
    }
    return db;
}

namespace {

// The name handed to SQLite. SQLite may be built to read names that begin
// with "file:" as URIs, whose query can change how the file is opened
// ("?mode=memory", "?vfs=..."); "./" in front keeps such a name a plain
// relative path. Absolute paths begin with "/" and never read as URIs.
std::string sqliteFileName(const std::filesystem::path& path) {
    const std::string name = path.string();
    return name.starts_with("file:") ? "./" + name : name;
}

}  // namespace

Database::Database(Token, std::filesystem::path path, bool readOnly, bool noteWrittenFrames)
    : path_(std::move(path)), readOnly_(readOnly) {
    sqlite3* connection = nullptr;
    const char* vfs = noteWrittenFrames ? written_frames::vfsName() : nullptr;
    const int rc = sqlite3_open_v2(sqliteFileName(path_).c_str(), &connection,
                                   readOnly ? readOnlyFlags : readWriteFlags, vfs);
    if (rc != SQLITE_OK || connection == nullptr) {
        std::string message = connection != nullptr ? sqlite3_errmsg(connection) : codeMessage(rc);
        const int systemError = connection != nullptr ? sqlite3_system_errno(connection) : 0;
        if (connection != nullptr) sqlite3_close_v2(connection);
        throw DBError::open(std::move(message)).withSystemError(systemError);
    }
    // From here a throw closes the connection through handle_.
    handle_.reset(connection);
    sqlite3_busy_timeout(connection, busyTimeoutMs);
}

void Database::configure() {
    if (!readOnly_) {
        execRetryingWhileBusy(walSetting);
        for (const char* setting : writerSettings) exec(setting);
    }
    exec("PRAGMA busy_timeout=5000");
}

void Database::foldLog() {
    exec("PRAGMA wal_checkpoint(PASSIVE)");
}

Database::~Database() = default;

void Database::execRetryingWhileBusy(const std::string& sql) {
    for (int attempt = 1;; ++attempt) {
        try {
            exec(sql);
            return;
        } catch (const DBError&) {
            const bool busy = (sqlite3_extended_errcode(handle()) & 0xff) == SQLITE_BUSY;
            if (!busy || attempt >= walAttempts) throw;
        }
        std::this_thread::sleep_for(walRetryPause);
    }
}

sqlite3* Database::handle() const {
    if (!handle_) {
        std::fputs("database closed\n", stderr);
        std::abort();
    }
    return handle_.get();
}

std::string Database::lastMessage() const { return sqlite3_errmsg(handle()); }

void Database::exec(const std::string& sql) {
    std::lock_guard guard(lock_);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, &error);
    if (rc == SQLITE_OK) return;
    std::string message = error != nullptr ? std::string(error) : codeMessage(rc);
    sqlite3_free(error);
    throw DBError::exec(sql, std::move(message));
}

void Database::releaseMemory() noexcept {
    std::lock_guard guard(lock_);
    // A closed connection holds no cache to give back.
    if (handle_) sqlite3_db_release_memory(handle_.get());
}

int64_t Database::cacheBytes() const noexcept {
    int used = 0;
    int highest = 0;
    if (!handle_ || sqlite3_db_status(handle_.get(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK) {
        return 0;
    }
    return used;
}

Statement Database::prepare(const std::string& sql) {
    std::lock_guard guard(lock_);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(handle(), sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK || stmt == nullptr) {
        std::string message = rc != SQLITE_OK ? lastMessage() : std::string("no statement in the text");
        sqlite3_finalize(stmt);
        throw DBError::prepare(sql, std::move(message));
    }
    return Statement(stmt, shared_from_this());
}

void Database::query(const std::string& sql, const std::vector<SQLValue>& bind,
                     const std::function<void(const Row&)>& row) {
    Statement statement = prepare(sql);
    FinalizeGuard guard{statement};
    statement.bind(bind);
    while (statement.step()) row(statement.row());
}

namespace {

// Column 0 of the last row, read with `read`; absent when there is no row.
template <typename Value, typename Read>
std::optional<Value> lastFirstColumn(Database& db, const std::string& sql, const std::vector<SQLValue>& bind,
                                     Read read) {
    Statement statement = db.prepare(sql);
    FinalizeGuard guard{statement};
    statement.bind(bind);
    std::optional<Value> value;
    while (statement.step()) value = read(statement);
    return value;
}

}  // namespace

std::optional<int64_t> Database::scalarInt(const std::string& sql, const std::vector<SQLValue>& bind) {
    return lastFirstColumn<int64_t>(*this, sql, bind, [](const Statement& s) { return s.integer(0); });
}

std::optional<double> Database::scalarDouble(const std::string& sql, const std::vector<SQLValue>& bind) {
    return lastFirstColumn<double>(*this, sql, bind, [](const Statement& s) { return s.real(0); });
}

void Database::rollbackQuietly() noexcept {
    try {
        exec("ROLLBACK");
    } catch (...) {
        // Nothing to undo, or the connection already rolled back on its own.
    }
}

int32_t Database::changes() const { return sqlite3_changes(handle()); }

bool Database::fileHasMoved() const {
    int moved = 0;
    // Asks the file layer whether the path still names the open file (same
    // inode, still linked); a layer that cannot tell answers "not moved".
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

namespace {

// The handle of the main file (or, with `log`, of the write-ahead log) that
// the connection reads and writes; null when there is none.
sqlite3_file* fileHandle(sqlite3* connection, bool log) {
    sqlite3_file* file = nullptr;
    const int op = log ? SQLITE_FCNTL_JOURNAL_POINTER : SQLITE_FCNTL_FILE_POINTER;
    if (sqlite3_file_control(connection, "main", op, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr) {
        return nullptr;
    }
    return file;
}

Database::Read readFrom(sqlite3_file* file, int64_t offset, char* into, int length) {
    if (file == nullptr || length < 0 || offset < 0) return Database::Read::failed;
    const int rc = file->pMethods->xRead(file, into, length, offset);
    if (rc == SQLITE_OK) return Database::Read::whole;
    return rc == SQLITE_IOERR_SHORT_READ ? Database::Read::shortRead : Database::Read::failed;
}

// The shared-memory index of the log, as SQLite lays it out: two copies of
// a 48-byte header (set up at byte 12, page size at 14 as 16 bits with 65536
// written as 1, frames at 16, pages at 20, the salt at 32, and at 40 a
// checksum of the 40 bytes before it), then the count of frames folded at
// byte 96 and the frames a fold set out to copy at 128, all in the
// machine's own byte order.
constexpr std::size_t indexHeaderBytes = 48;
constexpr std::size_t checksummedBytes = 40;
constexpr std::size_t foldedAt = 96;
constexpr std::size_t attemptedAt = 128;
constexpr int indexReadTries = 100;
// The log's file: a 32-byte header, then frames of a 24-byte header and a page.
constexpr int64_t logHeaderBytes = 32;
constexpr int64_t frameHeaderBytes = 24;

uint32_t word(const unsigned char* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The header's checksum as SQLite computes it over its first 40 bytes: two
// running sums over pairs of 32-bit words in the machine's order.
bool checksumHolds(const unsigned char* header) {
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    for (std::size_t at = 0; at < checksummedBytes; at += 8) {
        s1 += word(header + at) + s2;
        s2 += word(header + at + 4) + s1;
    }
    return s1 == word(header + checksummedBytes) && s2 == word(header + checksummedBytes + 4);
}

bool isPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// Whether the index's counts fit the log it describes, `logBytes` long
// (absent: the connection has no log open): no more frames than the log
// holds, and no more folded, or set out to be, than there are frames.
bool fitsTheLog(const Database::LogIndex& index, std::optional<int64_t> logBytes) {
    if (index.folded > index.lastFrame || index.attempted > index.lastFrame) return false;
    if (index.lastFrame == 0) return true;
    if (!isPageSize(index.pageSize) || !logBytes || *logBytes < logHeaderBytes) return false;
    return index.lastFrame <= (*logBytes - logHeaderBytes) / (index.pageSize + frameHeaderBytes);
}

}  // namespace

std::optional<Database::LogIndex> Database::logIndex() const {
    sqlite3_file* file = fileHandle(handle(), false);
    if (file == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr) return std::nullopt;
    // The first region of the index (32 KiB), only as mapped already.
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || region == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const volatile unsigned char*>(region);
    for (int attempt = 0; attempt < indexReadTries; ++attempt) {
        if (attempt > 0) std::this_thread::yield();
        unsigned char copy[attemptedAt + 4];
        for (std::size_t i = 0; i < sizeof copy; ++i) copy[i] = bytes[i];
        // A writer updates the first copy, then the second: two that agree,
        // set up and with their checksum right are a whole header, as
        // SQLite's own readers take it. Anything else is a header being
        // written, or one SQLite would build again from the log.
        if (std::memcmp(copy, copy + indexHeaderBytes, indexHeaderBytes) != 0 || copy[12] == 0 ||
            !checksumHolds(copy)) {
            continue;
        }
        uint16_t pageSize = 0;
        LogIndex index;
        std::memcpy(&pageSize, copy + 14, sizeof pageSize);
        index.pageSize = pageSize == 1 ? 65536u : pageSize;
        index.lastFrame = word(copy + 16);
        index.pages = word(copy + 20);
        std::memcpy(&index.salt, copy + 32, sizeof index.salt);
        // The fold counts lie outside the checksum.
        index.folded = word(copy + foldedAt);
        index.attempted = word(copy + attemptedAt);
        if (!fitsTheLog(index, logSize())) continue;
        return index;
    }
    return std::nullopt;
}

std::optional<int64_t> Database::logSize() const {
    sqlite3_file* log = fileHandle(handle(), true);
    sqlite3_int64 size = 0;
    if (log == nullptr || log->pMethods->xFileSize(log, &size) != SQLITE_OK || size < 0) return std::nullopt;
    return size;
}

Database::Read Database::readFile(int64_t offset, char* into, int length) const {
    return readFrom(fileHandle(handle(), false), offset, into, length);
}

Database::Read Database::readLog(int64_t offset, char* into, int length) const {
    return readFrom(fileHandle(handle(), true), offset, into, length);
}

std::optional<int64_t> Database::openFileSize() const {
    sqlite3_file* file = fileHandle(handle(), false);
    sqlite3_int64 size = 0;
    if (file == nullptr || file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < 0) return std::nullopt;
    return size;
}

std::vector<std::optional<written_frames::Note>> Database::writtenFrames(uint32_t from, uint32_t to) const {
    return written_frames::take(fileHandle(handle(), true), from, to);
}

std::optional<written_frames::Note> Database::writtenFrame(uint32_t frame) const {
    return written_frames::find(fileHandle(handle(), true), frame);
}

void Database::holdOffNewConnections() {
    sqlite3_file* file = fileHandle(handle(), false);
    if (file == nullptr) return;
    // SQLite goes from shared to reserved, then asks for exclusive; when
    // another connection still holds its shared lock, the pending lock it
    // took on the way stays, and no new shared lock is granted.
    if (file->pMethods->xLock(file, SQLITE_LOCK_RESERVED) != SQLITE_OK) return;
    file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE);
}

void Database::letNewConnectionsIn() {
    if (sqlite3_file* file = fileHandle(handle(), false)) file->pMethods->xUnlock(file, SQLITE_LOCK_SHARED);
}

std::filesystem::path Database::openedFile() const {
    const char* name = sqlite3_db_filename(handle(), "main");
    return name != nullptr && *name != '\0' ? std::filesystem::path(name) : path_;
}

void Database::skipCheckpointOnClose() {
    sqlite3_db_config(handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

int64_t Database::fileSize() const {
    const auto size = fs::fileSize(path_);
    if (!size || *size > static_cast<uint64_t>(INT64_MAX)) return 0;
    return static_cast<int64_t>(*size);
}

}  // namespace quarn
