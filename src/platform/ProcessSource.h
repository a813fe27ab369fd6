// Questions about other processes: the process table and, per PID, path,
// resource usage, threads, working directory, arguments and open files.
// Every call answers "failed" (absent or empty) when the process cannot be
// read, as happens for other users' processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// One row of the process table.
struct ProcessEntry {
    int32_t pid = 0;           // process ID
    int32_t ppid = 0;          // parent process ID
    uint32_t uid = 0;          // effective user ID
    std::string shortName;     // the kernel's short command name (see shortNameMatches)
    int64_t startSecond = 0;   // start time, whole Unix seconds
    int32_t state = 0;         // 1 being created, 2 runnable, 3 sleeping, 4 stopped, 5 zombie
};

// Which file a process runs: the device and inode of its executable. A
// process that execs another program keeps its PID and start time, and even
// its short name when both programs are named alike; this tells them apart.
struct ExecutableIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const ExecutableIdentity&) const = default;
};

// Where a process runs among systemd's units, read from its control group.
struct UnitPlacement {
    enum class Manager {
        user,    // a user's service manager (below "user@UID.service")
        system,  // the system's manager
    };
    Manager manager = Manager::system;
    // The service or scope it runs in: "dconf.service", "cron.service",
    // "session-3.scope", and "init.scope" for a user manager's own process.
    std::string unit;
    // Below the user manager's session.slice: the services the desktop
    // session itself runs in (its shell, its display server, its bus).
    bool sessionSlice = false;
    friend bool operator==(const UnitPlacement&, const UnitPlacement&) = default;
};

// A process's own resource usage.
struct ResourceUsage {
    int64_t footprint = 0;        // physical footprint, bytes
    int64_t resident = 0;         // resident set size, bytes
    uint64_t cpuTimeNanos = 0;    // user + system CPU time, nanoseconds
    uint64_t energyNanojoules = 0;  // billed energy, nanojoules (0 where unknown)
    uint64_t userTimeNanos = 0;   // the user part of cpuTimeNanos (0 where the split is unknown)
    uint64_t systemTimeNanos = 0; // the system part of cpuTimeNanos (0 where the split is unknown)
};

// A table row with the resource usage read together with it.
struct ProcessRecord {
    ProcessEntry entry;
    std::optional<ResourceUsage> usage;  // absent when it could not be read
    // The reader saw this process at its previous pass and knows it has
    // not changed since, nor run another program; false when it cannot tell.
    bool unchanged = false;
};

// Reads the process table with usage pass after pass, for one owner. It
// may keep what makes the next pass cheaper (on Linux, the open /proc files
// of the processes it saw); it is not for use by two threads at once.
class ProcessTableReader {
public:
    virtual ~ProcessTableReader() = default;
    // As ProcessSource::processTableWithUsage.
    virtual void read(std::vector<ProcessRecord>& out) = 0;
};

class ProcessSource {
public:
    virtual ~ProcessSource() = default;

    // Every process but kernel threads and PID 0, in ascending PID order.
    // Fills `out` (cleared first) so a caller can reuse its buffer.
    virtual void processTable(std::vector<ProcessEntry>& out) const = 0;
    // The table with the resource usage of every row, absent where it
    // cannot be read (as for other users' processes on systems that keep
    // them private). A source that reads both from the same files answers
    // in one pass; this default asks per row.
    virtual void processTableWithUsage(std::vector<ProcessRecord>& out) const {
        std::vector<ProcessEntry> entries;
        processTable(entries);
        out.clear();
        out.reserve(entries.size());
        for (auto& entry : entries) {
            const std::optional<ResourceUsage> usage = resourceUsage(entry.pid);
            out.push_back({std::move(entry), usage});
        }
    }
    // A reader for one owner that reads the table with usage again and
    // again. This default asks processTableWithUsage on every pass.
    virtual std::unique_ptr<ProcessTableReader> tableReader() const;
    // The table row of one PID; absent when there is no such process (or
    // it is one the table leaves out, such as a kernel thread).
    virtual std::optional<ProcessEntry> process(int32_t pid) const = 0;
    virtual std::optional<std::string> executablePath(int32_t pid) const = 0;
    // The identity of the file the process runs; absent when unreadable,
    // as for other users' processes.
    virtual std::optional<ExecutableIdentity> executableIdentity(int32_t pid) const = 0;
    virtual std::optional<ResourceUsage> resourceUsage(int32_t pid) const = 0;
    // The footprint counted by proportional share: anonymous memory and
    // swap, where a page the process shares with others (copy-on-write
    // after a fork) counts 1/n for each of the n that map it. Costs a walk
    // of the process's page tables, so it is asked only for processes that
    // share with a fork. Absent when unreadable (another user's process
    // without the right to trace it) or unknown to the system.
    virtual std::optional<int64_t> proportionalFootprint(int32_t pid) const {
        static_cast<void>(pid);
        return std::nullopt;
    }
    virtual std::optional<int32_t> threadCount(int32_t pid) const = 0;
    virtual std::optional<std::string> workingDirectory(int32_t pid) const = 0;
    // The argument vector, empty when unreadable: every argument, empty ones
    // included, as its bytes (not always UTF-8).
    virtual std::vector<std::string> arguments(int32_t pid) const = 0;
    // Paths of open files, looking at the first `limit` descriptors only.
    virtual std::vector<std::string> openFilePaths(int32_t pid, std::size_t limit) const = 0;
    // The systemd unit the process runs in, whoever's it is; absent outside
    // any (no systemd, a container) or when that cannot be read.
    virtual std::optional<UnitPlacement> unitPlacement(int32_t pid) const {
        static_cast<void>(pid);
        return std::nullopt;
    }
    // The value of one variable of the process's environment as it was
    // started; absent when it has none or it cannot be read (another user's).
    virtual std::optional<std::string> environmentValue(int32_t pid, std::string_view name) const {
        static_cast<void>(pid);
        static_cast<void>(name);
        return std::nullopt;
    }
    // True when the process holds the exclusive lock (FileLock) of the file
    // `file` names (links followed). False when it does not, or when its
    // descriptors cannot be read (another user's process).
    virtual bool holdsFileLock(int32_t pid, const std::filesystem::path& file) const = 0;

    // The source that reads this machine.
    static const ProcessSource& system();
    // Whether this machine bills energy to each process; where it does not,
    // energyNanojoules stays 0 and no energy is ever recorded.
    static bool countsEnergy();
};

// The kernel keeps only the first bytes of a program's name as its short
// name (15 on Linux). True when `shortName` may be the short name of a
// program called `name`: the same text, or a cut-off start of it.
bool shortNameMatches(std::string_view shortName, std::string_view name);

// A well-formed name of a service unit that can run ("name.service" or
// "template@instance.service"): at most 255 bytes of letters, digits and
// ":_.\-" and one "@", not starting with "-" or ".", with a name before ".service" and
// an instance after any "@". Such a name is safe as one argument of systemctl.
bool isServiceUnitName(std::string_view name);

}  // namespace quarn
