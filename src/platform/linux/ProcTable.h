// The process table from /proc: stat and status of every process.
//
// A pass that opens, reads and closes two files per process spends most of
// its time opening and closing them. A walker that is used pass after pass
// may therefore keep the files of the processes it saw open and read them
// again from offset 0 on the next pass: the kernel hands out the current
// text on every such read. The file of a process that ended no longer reads
// (its PID may name another process by then, whose files are opened anew),
// and the start time in stat must still be the one first read, so a kept
// file never speaks for another process. Kernel threads keep their stat
// file alone, which is all it takes to see that they still are one.
//
// The files kept open are bounded by a budget well under the soft limit of
// open files; the processes beyond it are read the old way.
//
// Most processes sleep from one pass to the next, and their stat then reads
// exactly as before. Such a process's status is not read again: the figures
// read last still stand, since everything status gives but the user ID
// shows in stat too when it changes (threads; resident size, which swapping
// in or out moves; faults when anonymous memory grows; the mapped size when
// memory is unmapped). The user ID alone can change unseen (setuid), so
// status is read again at least every statusRefreshNanoseconds whatever stat
// shows. An exec changes stat as well (the new image faults its first pages
// and has its own sizes and addresses), which is what lets a caller skip its
// own checks for an unchanged process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <string>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcParsers.h"

namespace quarn::proc {

// The stat and status texts of one process, parsed.
struct ProcessFiles {
    StatFields stat;
    StatusFields status;
    // The walker read this process at its previous pass too and its stat
    // text is the same: nothing stat shows moved, and it runs the program
    // it ran then. `status` may then be an earlier read.
    bool unchanged = false;
};

// Reads stat, then status, of the process folder `name` under `folder`,
// through the two buffers. False for kernel threads (their status is not
// read) and for what cannot be read, such as a process that ended.
bool readProcessFiles(int folder, const char* name, ProcessFiles& files, ReadBuffer& statText,
                      ReadBuffer& statusText);

// The longest a walker goes on with the status figures of a process whose
// stat does not change: a user ID changed by setuid shows within this time.
inline constexpr uint64_t statusRefreshNanoseconds = 30'000'000'000ull;

// The most files one walker keeps open, whatever the limit.
inline constexpr std::size_t maxKeptFiles = 4096;
// The files a walker may keep open under the soft limit `softLimit` of
// open files (0 stands for no limit): half of it at most, so that the
// program never runs short for its own files, and never more than
// maxKeptFiles.
std::size_t keptFileBudget(uint64_t softLimit);
// The budget under this process's soft limit as it stands.
std::size_t keptFileBudget();

class TableWalker {
public:
    // A walker that keeps at most `fileBudget` files open between passes;
    // 0 keeps none (a walker for one pass). `root` is the /proc to read;
    // `clock` times the status figures it goes on with.
    explicit TableWalker(std::size_t fileBudget = 0, std::string root = "/proc",
                         const Clock& clock = Clock::system());
    ~TableWalker();
    TableWalker(const TableWalker&) = delete;
    TableWalker& operator=(const TableWalker&) = delete;

    // Calls `visit(files)` for every process of /proc but kernel threads,
    // in the order /proc lists them (ascending PIDs). The name view of
    // `files.stat` lives until the next visit. A process that ends during
    // the pass is left out.
    template <typename Visit>
    void walk(Visit visit) {
        if (!begin()) return;
        ProcessFiles files;
        while (next(files)) visit(files);
        end();
    }

    // Files kept open now (the listing of /proc itself not counted).
    std::size_t keptFiles() const { return keptFiles_; }
    // status files read since the walker was made.
    uint64_t statusReads() const { return statusReads_; }

private:
    // The kept files of one process.
    struct Kept {
        int stat = -1;
        int status = -1;          // -1 for a kernel thread
        uint64_t startTicks = 0;  // the start time its stat gave when opened
        uint64_t pass = 0;        // the last pass that read it
        uint64_t statDigest = 0;  // hash of the stat text read last
        uint64_t statusReadAt = 0;  // uptime of the last read of status, nanoseconds
        StatusFields statusFigures;  // what that read gave
    };
    enum class Read { process, kernelThread, failed };

    bool begin();
    bool next(ProcessFiles& files);
    void end();
    Read readKept(int32_t pid, Kept& kept, ProcessFiles& files);
    bool readStatus(int file, ProcessFiles& files);
    Read readFresh(int32_t pid, const char* name, ProcessFiles& files);
    bool canKeep(std::size_t files) const { return keeping_ && keptFiles_ + files <= budget_; }
    void close(const Kept& kept);
    void closeAll();

    const std::size_t budget_;
    const std::string root_;
    const Clock& clock_;
    bool keeping_;          // false once the kernel refused a read from offset 0
    DIR* listing_ = nullptr;  // /proc, kept open between passes by a walker that keeps files
    std::unordered_map<int32_t, Kept> kept_;
    std::size_t keptFiles_ = 0;
    std::size_t keptSeen_ = 0;  // kept processes read in this pass
    uint64_t pass_ = 0;
    uint64_t passStart_ = 0;  // uptime at the start of this pass, nanoseconds
    uint64_t statusReads_ = 0;
    ReadBuffer statText_;
    ReadBuffer statusText_;
};

}  // namespace quarn::proc
