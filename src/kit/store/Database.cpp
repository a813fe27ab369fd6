#include "kit/store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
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
// Pages in the log after a commit from which the log is folded back into the
// file, as SQLite does by default.
constexpr int autoFoldPages = 1000;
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
                                         const OpenCheck& beforeSettings) {
    auto db = std::make_shared<Database>(Token{}, path, readOnly);
    // A throw from here drops the connection with `db`.
    if (beforeSettings) beforeSettings(*db);
    db->configure();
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

Database::Database(Token, std::filesystem::path path, bool readOnly)
    : path_(std::move(path)), readOnly_(readOnly) {
    sqlite3* connection = nullptr;
    const int rc = sqlite3_open_v2(sqliteFileName(path_).c_str(), &connection,
                                   readOnly ? readOnlyFlags : readWriteFlags, nullptr);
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
        // SQLite's automatic checkpoint, counted.
        sqlite3_wal_hook(
            handle(),
            [](void* self, sqlite3* connection, const char* name, int pages) {
                if (pages >= autoFoldPages) {
                    ++static_cast<Database*>(self)->folds_;
                    sqlite3_wal_checkpoint(connection, name);
                }
                return SQLITE_OK;
            },
            this);
    }
    exec("PRAGMA busy_timeout=5000");
}

void Database::foldLog() {
    ++folds_;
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

// A 64-bit digest of a byte stream in four lanes of multiply-rotate rounds
// over 8-byte words, which the processor runs side by side: several
// gigabytes a second. Bytes given in pieces whose sizes are multiples of 32
// (all but the last) digest as if given at once.
class ByteDigest {
public:
    void add(const char* data, std::size_t length) {
        std::size_t at = 0;
        for (; at + 32 <= length; at += 32) {
            for (std::size_t lane = 0; lane < 4; ++lane) lanes_[lane] = round(lanes_[lane], word(data + at + 8 * lane));
        }
        for (; at < length; ++at) lanes_[0] = round(lanes_[0], static_cast<unsigned char>(data[at]));
        total_ += length;
    }
    uint64_t value() const {
        uint64_t h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                     std::rotl(lanes_[3], 18);
        for (const uint64_t lane : lanes_) h = (h ^ round(0, lane)) * prime1 + prime4;
        h += total_;
        h = (h ^ (h >> 33)) * prime2;
        h = (h ^ (h >> 29)) * prime3;
        return h ^ (h >> 32);
    }

private:
    static constexpr uint64_t prime1 = 0x9E3779B185EBCA87ULL;
    static constexpr uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
    static constexpr uint64_t prime3 = 0x165667B19E3779F9ULL;
    static constexpr uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
    static uint64_t round(uint64_t lane, uint64_t input) { return std::rotl(lane + input * prime2, 31) * prime1; }
    static uint64_t word(const char* at) {
        uint64_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    uint64_t lanes_[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
    uint64_t total_ = 0;
};

}  // namespace

std::optional<uint64_t> Database::contentDigest() const {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr) {
        return std::nullopt;
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < 0) return std::nullopt;
    constexpr sqlite3_int64 chunk = 1 << 18;
    std::vector<char> buffer(static_cast<std::size_t>(std::min(size, chunk)));
    ByteDigest digest;
    for (sqlite3_int64 offset = 0; offset < size; offset += chunk) {
        const int length = static_cast<int>(std::min(chunk, size - offset));
        // A short read (the file shrank meanwhile) is a failure too.
        if (file->pMethods->xRead(file, buffer.data(), length, offset) != SQLITE_OK) return std::nullopt;
        digest.add(buffer.data(), static_cast<std::size_t>(length));
    }
    return digest.value();
}

std::optional<Database::LogProgress> Database::logProgress() const {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr) {
        return std::nullopt;
    }
    // The first region of the index (32 KiB), as mapped already: two copies
    // of the 48-byte header, the log's salt at bytes 32 to 39 of it, then the
    // count of frames folded at byte 96, in the machine's own byte order.
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || region == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const volatile unsigned char*>(region);
    unsigned char copy[100];
    for (std::size_t i = 0; i < sizeof copy; ++i) copy[i] = bytes[i];
    LogProgress progress;
    std::memcpy(&progress.salt, copy + 32, sizeof progress.salt);
    std::memcpy(&progress.folded, copy + 96, sizeof progress.folded);
    return progress;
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
