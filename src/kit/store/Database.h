// One SQLite connection. Every access to the history database passes through
// this wrapper: it opens and configures the connection, compiles statements,
// runs write transactions and turns every SQLite failure into a DBError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/store/DBError.h"
#include "kit/store/SQLValue.h"
#include "kit/store/Statement.h"
#include "kit/store/WrittenFrames.h"

struct sqlite3;

namespace quarn {

class Database : public std::enable_shared_from_this<Database> {
    struct Token {
        explicit Token() = default;
    };

public:
    // Opens (creating when missing) the file read-write, or read-only. A
    // read-write connection uses the write-ahead log, synchronous NORMAL,
    // foreign keys, in-memory temporary storage and a 16 MB page cache;
    // every connection waits up to 5 s for another one's lock.
    // `path` is always a file path: a name that begins with "file:" is a
    // file of that name, never an SQLite URI. `beforeSettings`, when given,
    // runs on the new connection before any setting that writes to the file
    // (the switch to the write-ahead log); what it throws ends the open with
    // the file untouched.
    // With `noteWrittenFrames`, the frames the connection writes to its log
    // are noted as they are written (writtenFrames).
    // Throws DBError open (the connection could not be made, with the
    // system's error number when there is one) or exec (a setting failed).
    using OpenCheck = std::function<void(Database&)>;
    static std::shared_ptr<Database> open(const std::filesystem::path& path, bool readOnly = false,
                                          const OpenCheck& beforeSettings = {}, bool noteWrittenFrames = false);

    Database(Token, std::filesystem::path path, bool readOnly, bool noteWrittenFrames);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements that return nothing. Throws DBError exec.
    void exec(const std::string& sql);
    // Gives back the memory of the connection's page cache that no statement
    // uses: pages a burst of writes brought in stay cached otherwise.
    void releaseMemory() noexcept;
    // Bytes the connection's page cache holds now.
    int64_t cacheBytes() const noexcept;
    // Compiles exactly the first statement of `sql`. Throws DBError prepare,
    // also for a text that holds no statement.
    Statement prepare(const std::string& sql);

    // Prepares, binds and calls `row` for each result row; an exception of
    // the callback ends the loop and is rethrown.
    void query(const std::string& sql, const std::vector<SQLValue>& bind,
               const std::function<void(const Row&)>& row);
    // Column 0 of the last result row (NULL reads as 0), absent without rows.
    std::optional<int64_t> scalarInt(const std::string& sql, const std::vector<SQLValue>& bind = {});
    std::optional<double> scalarDouble(const std::string& sql, const std::vector<SQLValue>& bind = {});

    // Runs `body` between "BEGIN IMMEDIATE" and "COMMIT". When the body or
    // the COMMIT throws, "ROLLBACK" is run (its own failure ignored) and the
    // first error is rethrown, so the body's writes land whole or not at all.
    template <typename Body>
    auto transaction(Body&& body) -> std::invoke_result_t<Body&> {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                exec("COMMIT");
            } else {
                auto result = body();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    // Runs "ROLLBACK", ignoring its failure (there may be no open transaction).
    void rollbackQuietly() noexcept;

    // Rows changed by this connection's last INSERT, UPDATE or DELETE.
    int32_t changes() const;
    // Size of the main file in bytes (log files not counted); 0 when unreadable.
    int64_t fileSize() const;
    // True when the file at `path` is no longer the file this connection
    // writes: it was deleted, or another file was put in its place.
    bool fileHasMoved() const;
    // Folds the write-ahead log back into the file as far as readers let it
    // ("PRAGMA wal_checkpoint(PASSIVE)"). Throws DBError exec.
    void foldLog();

    // The write-ahead log as its shared-memory index describes it, read
    // through the mapping this connection holds (opening and closing the
    // index file would let go of the connection's locks on it) as SQLite
    // reads it: the two copies of the index's header agree, it is set up
    // and its checksum is right; and its counts fit the log (no more frames
    // than the log's size holds, none folded beyond them). Absent when the
    // index is not mapped, or is not such a header over a few tries (a
    // writer in the middle of updating it, or a header SQLite itself would
    // build again from the log).
    struct LogIndex {
        uint64_t salt = 0;       // the log's salt: new each time the log starts over
        uint32_t pageSize = 0;   // bytes of a page; 0 while the log has never held a frame
        uint32_t lastFrame = 0;  // frames of the log that belong to commits, from 1
        uint32_t pages = 0;      // pages of the database as of the last commit
        uint32_t folded = 0;     // frames folded into the file so far, by any connection
        // Frames the latest fold set out to copy: above `folded` while a fold
        // is under way (or one stopped half way).
        uint32_t attempted = 0;
        bool operator==(const LogIndex&) const = default;
    };
    std::optional<LogIndex> logIndex() const;

    // What a read of bytes from the file or its log found.
    enum class Read { whole, shortRead, failed };
    // Reads `length` bytes at `offset` of the main file, or of its log, as
    // they are on disk (the log not applied), through the connection's own
    // file handles, so no lock of the connection is let go. shortRead when
    // the file ends before them.
    Read readFile(int64_t offset, char* into, int length) const;
    Read readLog(int64_t offset, char* into, int length) const;
    // The size of the log the connection has open; absent when it has none.
    std::optional<int64_t> logSize() const;
    // The size of the main file the connection has open (which may no
    // longer be the one at its path); absent when it cannot be read.
    std::optional<int64_t> openFileSize() const;
    // What a connection opened with noteWrittenFrames wrote as frames (from,
    // to] of its log, in order (absent where it wrote none); the notes of
    // the frames up to `to` are let go. All absent for another connection.
    std::vector<std::optional<written_frames::Note>> writtenFrames(uint32_t from, uint32_t to) const;
    // The note of one frame the connection wrote, kept for writtenFrames.
    std::optional<written_frames::Note> writtenFrame(uint32_t frame) const;

    // Keeps new connections from opening the file until this one closes,
    // while those already open go on (the file's pending lock, as SQLite
    // takes it on the way to a write of the whole file). For a connection
    // that is about to close, outside any transaction.
    void holdOffNewConnections();
    // Lets them in again: back to the shared lock every open connection holds.
    void letNewConnectionsIn();

    // The file the connection has open, by the full name SQLite gave it
    // (links resolved); its log files are this name + "-wal" and "-shm".
    std::filesystem::path openedFile() const;
    // When the connection closes, the write-ahead log is left as it is
    // instead of being folded back into the file (and removed) by the last
    // connection: for a file whose content was replaced under the
    // connection, where the log belongs to the content that is gone.
    void skipCheckpointOnClose();

    const std::filesystem::path& path() const { return path_; }
    bool isReadOnly() const { return readOnly_; }

    // The SQLite message of the connection's last failure.
    std::string lastMessage() const;
    // The connection, for Statement. Stops the program if it is missing.
    sqlite3* handle() const;

private:
    struct Closer {
        void operator()(sqlite3* connection) const;
    };

    // The settings of a new connection (see open).
    void configure();
    // exec, tried again after a short pause while SQLite reports the file busy.
    void execRetryingWhileBusy(const std::string& sql);

    std::unique_ptr<sqlite3, Closer> handle_;
    std::mutex lock_;  // held around exec and prepare
    std::filesystem::path path_;
    bool readOnly_ = false;
};

}  // namespace quarn
