// The one object through which the history database is read and written:
// opening (with the schema upgrade), the collector's per-tick flush with its
// instance cache, the machine rows, the key-value settings, events, notes,
// the daily software inventory, the roll-ups and retention, and the reads
// of the app's history pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/model/AppChange.h"
#include "kit/model/AppSnapshotRow.h"
#include "kit/model/EnergyUsage.h"
#include "kit/model/EnrichedProcess.h"
#include "kit/model/GrowthRow.h"
#include "kit/model/Incident.h"
#include "kit/model/InstanceDetail.h"
#include "kit/model/MachinePoint.h"
#include "kit/model/MachineSample.h"
#include "kit/model/MaintenanceReport.h"
#include "kit/model/Note.h"
#include "kit/model/ProcKey.h"
#include "kit/model/SelfStats.h"
#include "kit/model/SeriesPoint.h"
#include "kit/model/SwapTrend.h"
#include "kit/store/Database.h"
#include "kit/store/EarlierNotes.h"
#include "kit/store/OverwriteCheck.h"
#include "platform/BootClock.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"

namespace quarn {

class Store {
public:
    // Who uses the store. The collector's store is the database's one
    // writer: for as long as it has the file open it holds the file's lock
    // (FileLock), so a single collector writes a file whatever name reaches
    // it; it alone folds the write-ahead log back into the file; and it
    // watches the file for changes it did not make. Every other store (the
    // app's) never folds the log back while a collector may run, so the
    // file changes only by the collector's hand.
    enum class Role { guest, collector };

    // What changed under an open store, in the order it is looked for.
    enum class Change {
        none,
        closed,       // the store has no connection (a reopen failed)
        moved,        // the file at the path was deleted, or another file took its place
        rewritten,    // the file was written in place by another program (a backup
                      // copied over it): its size or bytes are not what the collector
                      // left (a new time alone is not a change); looked for by the
                      // collector's store only
        logReplaced,  // the log or shared-memory file beside it is no longer the
                      // connection's: deleted, or another file in its place
        copiedOver,   // another file holding the very bytes the collector left was put
                      // in its place (`rsync -t` renames its copy over it), beside the
                      // collector's own log: opened again with that log, so no
                      // committed tick is lost; looked for by the collector's store only
        uncertain,    // the collector's check cannot tell what happened to the file
                      // (another program started its log over, say; see OverwriteCheck):
                      // nothing it cached of the file may be written back; also a
                      // store that could not open the file again after such a doubt;
                      // looked for by the collector's store only
    };

    // How long detail is kept, in seconds: samples 14 days, hourly rows 180
    // days, machine rows 30 days. Instances, daily rows, the inventory,
    // notes, events and settings are kept for ever.
    static constexpr int64_t sampleRetention = 1'209'600;
    static constexpr int64_t hourlyRetention = 15'552'000;
    static constexpr int64_t machineRetention = 2'592'000;

    // Moves the earlier product's data into place (once per process),
    // creates the support and log folders, opens `path` read-write and
    // upgrades its schema. A file of a newer schema version is refused
    // without a write. Every failure is thrown as a DBError of kind open
    // that names the file and says what went wrong in a few words, with the
    // system's reason where there is one: "Could not open the history
    // database /x/quarn.sqlite: unable to open database file (no such file
    // or directory)". `clock` gives the time of note saves.
    explicit Store(const std::filesystem::path& path, const Clock& clock = Clock::system(),
                   const Folders& folders = Folders::current());
    // The same in a role. The collector's store first removes the drafts a
    // collector or app killed while making the file left beside it (those
    // nobody is still making), and takes the file's lock before it writes
    // anything: a std::runtime_error "another collector (pid N) is using
    // <path>" when another collector has it.
    Store(const std::filesystem::path& path, Role role, const Clock& clock = Clock::system(),
          const Folders& folders = Folders::current());
    // Closes the connection; when the files changed under it, without
    // folding its log into whatever is at the path now.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    // Moves the earlier product's data into place and creates the support
    // and log folders; a failure is thrown as a DBError of kind open naming
    // `path`, the database the folders are made for.
    static void prepareFolders(const std::filesystem::path& path, const Folders& folders);
    // Over an already open connection: only the schema upgrade is run.
    explicit Store(std::shared_ptr<Database> db, const Clock& clock = Clock::system());

    // The connection. Throws DBError open while the store has none (after
    // a reopen that failed).
    Database& db() const;

    // What changed under the store since it opened the file (or, for the
    // collector's store, since its own last write).
    Change change() const;
    bool needsReopen() const { return change() != Change::none; }
    // Closes the connection and opens the file at the path again, as at
    // creation, never letting the file at the path take a log that is not
    // its own:
    // - moved: the log is first folded into the file the connection has open
    //   (the one moved away); the old file's log and shared-memory files are
    //   removed, all that are there when no file is left at the path, and
    //   those still the old file's when another file took its place;
    // - rewritten: nothing is folded back (the log belongs to the content
    //   that was overwritten); the log and shared-memory files are set aside
    //   under names SQLite never opens (logSetAside() names the log), while
    //   new connections are held off, so no connection opens the new content
    //   with them. Nothing is deleted. When they cannot be set aside,
    //   SetAsideFailed is thrown and the connection stays as it was;
    // - uncertain: nothing is folded back or removed, and the instance cache
    //   starts empty. Where the log holds no frame and its index no longer
    //   describes the file (its page count is not the file's: a copy put in
    //   place after a truncating fold), every connection would read the file
    //   cut to that count, so the empty log and the index are set aside as
    //   after an overwrite (staleIndexSetAside() names the index), and every
    //   connection builds the index again;
    // - logReplaced: the log is folded into the file (by another store only
    //   while the collector has not opened the file again), then the
    //   collector's store removes the stale shared-memory file and any log
    //   made against it; another store removes nothing.
    // The collector's store takes the lock of the file it opens (the same
    // lock when the file is the same). Throws like the constructor; the store
    // then has no connection until a later reopen succeeds.
    void reopen();
    // Thrown by reopen() when the log of a file overwritten in place could
    // not be set aside: the store keeps its connection and writes nothing.
    class SetAsideFailed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Where the last reopen after an overwrite put the log that belonged to
    // the content that is gone; absent when it found none to set aside.
    const std::optional<std::filesystem::path>& logSetAside() const { return logSetAside_; }
    // Where the last reopen after a doubt put an index that described
    // another file; absent when it set none aside.
    const std::optional<std::filesystem::path>& staleIndexSetAside() const { return staleIndexSetAside_; }
    // "The history database <path> was overwritten by another program", and
    // where its log was set aside when it was: the ERROR line's start.
    std::string overwrittenText() const;
    // Throws DBError open when another program has raised the file's schema
    // version above this program's since it was opened: nothing may be
    // written to it then. Only reads.
    void refuseNewer();

    // True when a machine row of second `ts` is stored: a flush of that
    // second would replace a tick already written.
    bool hasTick(int64_t ts);

    // Writes one collector tick in one transaction: an instance row for
    // each process (at most once per 300 s while its identity is unchanged),
    // a sample for each process that passes the keep test (memory at least
    // `minMemory` bytes, or CPU at least `minCPU` percent, or at least
    // 0.05 W) and the machine row. Returns the number of samples written.
    // On a failure nothing of the tick is stored and the error is thrown.
    int64_t flush(int64_t ts, const std::vector<EnrichedProcess>& processes, const MachineSample& machine,
                  int64_t minMemory, double minCPU);

    // Gives back the memory a burst of processes took: the page cache's
    // unused pages and the instance cache's spare room.
    void releaseMemory() noexcept;

    // Best effort: a failure is only logged (DEBUG).
    void insertEvent(int64_t ts, const std::string& kind, const std::optional<std::string>& payload) noexcept;
    void setMeta(const std::string& key, const std::string& value) noexcept;
    // Several keys in one transaction (all or none), best effort like the above.
    void setMeta(const std::vector<std::pair<std::string, std::string>>& values) noexcept;
    // The stored value; absent when missing or when it cannot be read.
    std::optional<std::string> meta(const std::string& key) noexcept;

    // Inserts or replaces the note of its key, stamped with the current time:
    // in the row an earlier version saved it in, where there is one and no
    // other name reads it (see EarlierNotes), so each note keeps one row;
    // never in a row another name's note is read from.
    void saveNote(const Note& note);
    // The note of a key, under today's form of it or an earlier version's.
    std::optional<Note> note(const std::string& key);
    // Every note, ordered by key, its texts read back in today's form.
    std::vector<Note> allNotes();

    // Texts that come from outside the program (names, paths, versions,
    // labels, owner keys, event payloads, note keys and titles) are stored
    // with their control and bidirectional characters escaped as the log
    // writes them and a backslash doubled where it would read as such an
    // escape (control_text::stored), so two different texts never share a
    // stored form; a note's body is stored as typed. The reads the program
    // compares with fresh texts (notes, the inventory) give the texts back as
    // they were saved; the reads the pages show give the stored form, in
    // which every control is a visible escape.

    // The latest inventory day before `day` ("yyyy-MM-dd"), absent when none.
    std::optional<std::string> previousSnapshotDay(const std::string& before);
    // The inventory of a day, ordered by name, its texts as they were saved;
    // a day in the earlier form (below) as it stands, asStored.
    std::vector<AppSnapshotRow> appSnapshot(const std::string& day);
    // Whether the day's inventory was stored by an earlier version, whose
    // escape wrote a control character and the same characters written out
    // ("\n", "\x1b") alike; throws when this cannot be read.
    bool inventoryInEarlierForm(const std::string& day);
    // An inventory read from a day stored in the earlier form (as it stands),
    // matched to today's rows `current`: a row whose path is the earlier
    // escape of today's item's takes that item's path, and its version when
    // the earlier escape wrote it alike, its other texts read back as far as
    // they can be, so an unchanged item is not reported as changed; a row
    // that stood for several of today's items (their texts were stored
    // alike) gives way to those items as they are today. Other rows, items
    // gone today, are kept as they stand: the earlier form cannot tell a
    // control from the same characters written out.
    static std::vector<AppSnapshotRow> matchEarlierForm(const std::vector<AppSnapshotRow>& previous,
                                                        const std::vector<AppSnapshotRow>& current);
    // Inserts or replaces the rows of a day (same day and path replaced), in
    // one transaction; the earliest day saved this way is noted, as the days
    // before it are in the earlier form.
    void saveAppSnapshot(const std::string& day, const std::vector<AppSnapshotRow>& rows);
    // Replaces the day's changes with `changes`, in one transaction.
    void replaceAppChanges(const std::string& day, const std::vector<AppChange>& changes);

    // Rolls samples up into hourly rows (one transaction with its
    // watermark) and, once per local day, hourly rows into daily rows of
    // whole local days; deletes expired samples,
    // hourly and machine rows; once per day also deletes the instance rows
    // that no sample, hourly or daily row names and that were last seen
    // more than 14 days ago (short-lived processes that never used enough
    // to be kept), the daily work and the deletes in a second transaction;
    // folds the write-ahead log back. `now` is Unix seconds. Retention goes
    // by the time known to have passed (see ClockReckoning), which `boot`,
    // the boot clock's reading, tells from a wall clock that was set: while
    // the clock is more than a day ahead of it, nothing is deleted by the
    // clock (one WARN line a run says so), and when the clock comes back,
    // the rows stamped meanwhile move back to when they were written.
    // Without a reading every run is taken as the first after a reboot.
    // Throws the DBError of a failed roll-up or delete.
    MaintenanceReport maintain(int64_t now, const std::optional<BootClock::Reading>& boot = std::nullopt);

    // --- Queries. Each takes the clock's time once as "now"; a window of
    // days or hours reaches back from it. SQL NULL reads as 0 for a number,
    // "" for a text and absent for an optional field. Every failure is
    // thrown as a DBError. ---

    // The process instances that grew most over `days` (1 to 180): per
    // instance its first, last, smallest and largest memory (footprint, else
    // resident size) among the points of the window, which are samples below
    // 15 days and hourly averages from 15 days on. Only instances with a
    // point in the last hour and an instance row; largest growth first, at
    // most `limit` rows.
    std::vector<GrowthRow> growth(int64_t days, int64_t limit);
    // Energy of the samples drawing power over `hours` (1 to 24), grouped by
    // owner name (else process name); most watt-hours first, at most `limit`.
    std::vector<EnergyUsage> energyUsage(int64_t hours, int64_t limit);
    // One instance's memory and CPU over `hours`, in time order: its samples
    // up to 24 hours, its hourly averages above.
    std::vector<SeriesPoint> series(int64_t instanceID, int64_t hours);
    // The stored identity of an instance; absent when there is no such row.
    std::optional<InstanceDetail> instanceDetail(int64_t id);

    // The machine over `days` (1 to 30), in time order: every row below 3
    // days, hourly averages (with the hour's highest pressure) from 3 on.
    std::vector<MachinePoint> machineTimeline(int64_t days);
    // The newest machine row; absent when there is none.
    std::optional<MachineSample> latestMachine();
    // How swap use moved over the last `hours` (at least 1); absent with
    // fewer than two rows or without swap figures.
    std::optional<SwapTrend> swapTrend(int64_t hours);
    // Runs of high pressure (rows at most 300 s apart) over the last `days`
    // (at least 1), each with the five instances that used most memory; the
    // newest `limit` runs, newest first.
    std::vector<Incident> incidents(int64_t days, int64_t limit);
    // The software changes of the local days since `days` ago, newest day
    // first, then by name.
    std::vector<AppChange> appChanges(int64_t days);

    // The file size, row counts and the collector's timings from the settings.
    SelfStats selfStats();
    // (table, row count) of every table but meta, in a fixed order.
    std::vector<std::pair<std::string, int64_t>> statistics();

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
    // The SQL functions the queries use, on a connection this store opened
    // or was given. Throws DBError exec when SQLite refuses one.
    static void addQueryFunctions(Database& db);
    // Throws when the value cannot be read.
    std::optional<std::string> readMeta(const std::string& key);
    // Where the note of `key` stands, and the note; absent when there is none.
    struct FoundNote {
        earlier_notes::Place place;
        Note note;
        int64_t rowID = 0;
    };
    std::optional<FoundNote> findNote(const std::string& key);
    // Before the row of `todayKey`, from before this version, is saved over:
    // the name that read it in the earlier form gets a copy in a row of its own.
    void keepForWrittenOutName(const std::string& todayKey);
    // Inserts or replaces a key; throws on failure.
    void writeMeta(const std::string& key, const std::string& value);
    int64_t rollUpHours(int64_t now);
    // Rows stamped after `after` by a clock `lead` seconds ahead, moved back
    // by that much (one transaction, one WARN line); the roll-ups of the
    // hours and days after it are made again.
    void moveBackFutureRows(int64_t now, int64_t after, int64_t lead);
    // Inside the maintenance transaction: the daily roll-up when the day
    // changed, its day key and the clean-up of unused instance rows, by
    // retention's time `retentionNow`.
    int64_t rollUpDays(int64_t now, int64_t retentionNow);
    int64_t deleteOlderThan(const std::string& sql, int64_t limit);
    // Opens the file at path_ (taking its lock first for the collector) and
    // notes which files belong to it.
    void open();
    // The collector's lock of the file at path_, kept when it is the file
    // already locked.
    void lockFile();
    // Closes the connection for a reopen after `change`, folding the log
    // back where that is right, and removes the log files it left that
    // belong to no file at the path.
    void closeAfter(Change change);
    // After an overwrite: renames the connection's shared-memory file and
    // log aside, then closes it (see reopen).
    void setAsideLogAndClose();
    // After a doubt: sets the empty log and its index aside when the index
    // no longer describes the file (see reopen); the connection stays open.
    void setAsideStaleIndex();
    // Renames the connection's shared-memory file, then its log, to
    // <file>-shm.<word>-<stamp> and <file>-wal.<word>-<stamp> while new
    // connections are held off, only while they are still the
    // connection's own, and both or neither: SetAsideFailed when one cannot
    // be. With `whileLogEmpty`, nothing is set aside once the log holds a
    // frame. Returns the new names; the connection keeps holding new
    // connections off when anything was renamed, until it closes.
    struct AsideFiles {
        std::optional<std::filesystem::path> index;  // the shared memory's new name
        std::optional<std::filesystem::path> log;
    };
    AsideFiles setAside(const std::string& word, bool whileLogEmpty);
    // What the collector's check finds of the file (holds for another store).
    // Also the look after each of its writes.
    OverwriteCheck::Verdict written() const;
    // True when the log and shared-memory files beside the open file are
    // still the ones the connection opened with.
    bool ownLogFiles() const;
    // True when the file now at the path is another file than the one open
    // that holds the very bytes of the open one (collector only), with the
    // store's own log and shared memory beside it.
    bool copiedOverWithOwnBytes(const std::optional<fs::FileState>& atPath) const;
    class OwnWrite;

    std::filesystem::path path_;  // the file opened; empty for a store made over a connection
    Role role_ = Role::guest;
    Folders folders_;  // whose support folders a reopen makes again
    // The collector's lock of the open file; taken before the connection,
    // let go after it (closing a descriptor of the file would otherwise drop
    // the connection's own locks).
    std::optional<FileLock> lock_;
    std::shared_ptr<Database> db_;
    // The open file, and its log and shared-memory files, as they were when
    // it was opened (absent when there was none).
    std::filesystem::path openedFile_;
    std::optional<fs::FileIdentity> openedIdentity_;
    std::optional<fs::FileIdentity> walFile_;
    std::optional<fs::FileIdentity> shmFile_;
    // The collector's watch over the bytes of its file (absent for another
    // store). Each look moves its record on, also in the const change().
    mutable std::optional<OverwriteCheck> check_;
    std::optional<std::filesystem::path> logSetAside_;
    std::optional<std::filesystem::path> staleIndexSetAside_;
    // Why the last reopen closed the connection, while it has none.
    Change closedAfter_ = Change::none;
    // The last note row an earlier version may have saved (see EarlierNotes).
    int64_t lastEarlierNote_ = 0;
    const Clock& clock_;
    std::unordered_map<ProcKey, InstanceCacheEntry> instanceCache_;
};

}  // namespace quarn
