// The one object through which the history database is read and written:
// opening (with the schema upgrade), the collector's per-tick flush with its
// instance cache, the machine rows, the key-value settings, events, notes,
// the daily software inventory, and the roll-ups and retention.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/model/AppChange.h"
#include "kit/model/AppSnapshotRow.h"
#include "kit/model/EnrichedProcess.h"
#include "kit/model/MachineSample.h"
#include "kit/model/MaintenanceReport.h"
#include "kit/model/Note.h"
#include "kit/model/ProcKey.h"
#include "kit/store/Database.h"
#include "platform/Clock.h"
#include "platform/Folders.h"

namespace quarn {

class Store {
public:
    // How long detail is kept, in seconds: samples 14 days, hourly rows 180
    // days, machine rows 30 days. Instances, daily rows, the inventory,
    // notes, events and settings are kept for ever.
    static constexpr int64_t sampleRetention = 1'209'600;
    static constexpr int64_t hourlyRetention = 15'552'000;
    static constexpr int64_t machineRetention = 2'592'000;

    // Moves the earlier product's data into place (once per process),
    // creates the support and log folders, opens `path` read-write and
    // upgrades its schema. Throws the failure of any step (DBError, or
    // std::filesystem::filesystem_error for the folders). `clock` gives the
    // time of note saves.
    explicit Store(const std::filesystem::path& path, const Clock& clock = Clock::system(),
                   const Folders& folders = Folders::current());
    // Over an already open connection: only the schema upgrade is run.
    explicit Store(std::shared_ptr<Database> db, const Clock& clock = Clock::system());

    Database& db() const { return *db_; }

    // Writes one collector tick in one transaction: an instance row for
    // each process (at most once per 300 s while its identity is unchanged),
    // a sample for each process that passes the keep test (memory at least
    // `minMemory` bytes, or CPU at least `minCPU` percent, or at least
    // 0.05 W) and the machine row. Returns the number of samples written.
    // On a failure nothing of the tick is stored and the error is thrown.
    int64_t flush(int64_t ts, const std::vector<EnrichedProcess>& processes, const MachineSample& machine,
                  int64_t minMemory, double minCPU);

    // Best effort: a failure is only logged (DEBUG).
    void insertEvent(int64_t ts, const std::string& kind, const std::optional<std::string>& payload) noexcept;
    void setMeta(const std::string& key, const std::string& value) noexcept;
    // The stored value; absent when missing or when it cannot be read.
    std::optional<std::string> meta(const std::string& key) noexcept;

    // Inserts or replaces the note of its key, stamped with the current time.
    void saveNote(const Note& note);
    std::optional<Note> note(const std::string& key);
    // Every note, ordered by key.
    std::vector<Note> allNotes();

    // The latest inventory day before `day` ("yyyy-MM-dd"), absent when none.
    std::optional<std::string> previousSnapshotDay(const std::string& before);
    // The inventory of a day, ordered by name.
    std::vector<AppSnapshotRow> appSnapshot(const std::string& day);
    // Inserts or replaces the rows of a day (same day and path replaced), in one transaction.
    void saveAppSnapshot(const std::string& day, const std::vector<AppSnapshotRow>& rows);
    // Replaces the day's changes with `changes`, in one transaction.
    void replaceAppChanges(const std::string& day, const std::vector<AppChange>& changes);

    // Rolls samples up into hourly rows and, once per local day, hourly
    // rows into daily rows of whole local days; deletes expired samples,
    // hourly and machine rows; folds the write-ahead log back. `now` is
    // Unix seconds. Throws the DBError of a failed roll-up or delete.
    MaintenanceReport maintain(int64_t now);

private:
    struct InstanceCacheEntry {
        int64_t id = 0;          // instance.id of the process's row
        int64_t seenAt = 0;      // flush time of the row's last upsert, Unix seconds
        std::size_t signature = 0;  // hash of the identity fields at that upsert
    };

    // The instance id of a process, upserting its row when the cache has
    // no fresh entry with the same identity. Absent when no row came back.
    std::optional<int64_t> instanceID(Statement& upsert, const EnrichedProcess& process, int64_t ts,
                                      std::vector<ProcKey>& touched);
    static void upsertMachine(Database& db, const MachineSample& machine);
    // Throws when the value cannot be read.
    std::optional<std::string> readMeta(const std::string& key);
    int64_t rollUpHours(int64_t now);
    int64_t rollUpDays(int64_t now);
    int64_t deleteOlderThan(const std::string& sql, int64_t limit);

    std::shared_ptr<Database> db_;
    const Clock& clock_;
    std::unordered_map<ProcKey, InstanceCacheEntry> instanceCache_;
};

}  // namespace quarn
