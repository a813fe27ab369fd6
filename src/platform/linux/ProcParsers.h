// The Linux answers about processes, as pure functions over the text of
// /proc files, so every mapping can be checked against captured files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessSource.h"

namespace quarn::proc {

// The fields of /proc/P/stat that the layer reads.
struct StatFields {
    int32_t pid = 0;           // field 1
    std::string_view name;     // field 2 without its parentheses; may hold spaces and parentheses
    char state = 0;            // field 3, one letter
    int32_t ppid = 0;          // field 4
    uint64_t flags = 0;        // field 9, the kernel's PF_* flags
    uint64_t userTicks = 0;    // field 14, clock ticks
    uint64_t systemTicks = 0;  // field 15, clock ticks
    uint64_t startTicks = 0;   // field 22, clock ticks since boot
};

// The fields of /proc/P/status that the layer reads; absent when the line is missing.
struct StatusFields {
    std::optional<uint32_t> effectiveUID;  // second field of "Uid:"
    std::optional<int64_t> residentKiB;    // "VmRSS:"
    std::optional<int64_t> anonymousKiB;   // "RssAnon:"
    std::optional<int64_t> dataKiB;        // "VmData:"
    std::optional<int64_t> swapKiB;        // "VmSwap:"
    std::optional<int32_t> threads;        // "Threads:"
};

// PF_KTHREAD: the process is a kernel thread. The table leaves these out, as
// the process tables of other systems hold no kernel threads.
inline constexpr uint64_t kernelThreadFlag = 0x00200000;

// Suffix the kernel appends to a link target whose file was removed.
inline constexpr std::string_view deletedSuffix = " (deleted)";

// The stat line; absent when it is malformed. The name runs from the first
// "(" to the last ")", since a name may itself hold both.
std::optional<StatFields> parseStat(std::string_view text);

// The status file; lines that are missing or malformed stay absent.
StatusFields parseStatus(std::string_view text);

// The run state of a stat letter: R 2 runnable; S, D, I, W, P 3 sleeping;
// T, t 4 stopped; Z, X 5 zombie; anything else 0.
int32_t runState(char state);

// Whole Unix seconds of a start given in clock ticks since boot.
int64_t startSecond(uint64_t startTicks, int64_t bootTime, int64_t ticksPerSecond);

// Clock ticks as nanoseconds (saturating).
uint64_t ticksToNanoseconds(uint64_t ticks, int64_t ticksPerSecond);

// The table row; absent for kernel threads, PID 0 and a status without "Uid:".
std::optional<ProcessEntry> processEntry(const StatFields& stat, const StatusFields& status, int64_t bootTime,
                                         int64_t ticksPerSecond);

// Footprint = RssAnon + VmSwap, resident = VmRSS (missing lines count 0, as
// for zombies, which hold no memory), CPU time = utime + stime, energy 0.
ResourceUsage resourceUsage(const StatFields& stat, const StatusFields& status, int64_t ticksPerSecond);

// A process's anonymous memory counted by its proportional share, from
// /proc/P/smaps_rollup: Pss_Anon + SwapPss in bytes. A page that n
// processes map (copy-on-write after a fork) counts 1/n in each. Absent
// when the text has no Pss_Anon line (kernels before 5.9); a missing
// SwapPss line counts 0.
std::optional<int64_t> parseProportionalAnonymous(std::string_view smapsRollup);

// "btime" of /proc/stat, the boot time in Unix seconds.
std::optional<int64_t> parseBootTime(std::string_view procStat);

// /proc/P/cmdline split at NUL: every argument in its place, empty ones
// included, as the bytes the process holds (which need not be UTF-8).
std::vector<std::string> parseCommandLine(std::string_view text);

// A link target without the " (deleted)" suffix.
std::string_view withoutDeletedSuffix(std::string_view target);

// The systemd unit a process runs in, from its /proc/P/cgroup: the unified
// hierarchy's line ("0::"), else the systemd hierarchy's ("name=systemd");
// in its path, below "user@UID.service" a unit of that user's manager,
// else one of the system's; slices are passed over (the user's
// session.slice is noted), and the first other component, a "*.service"
// or "*.scope" with a well-formed name, is the unit. Absent for anything else.
std::optional<UnitPlacement> unitPlacementFromCgroup(std::string_view text);

// One variable's value from /proc/P/environ (NUL-separated NAME=VALUE);
// the first occurrence counts. Absent when it is missing or not UTF-8.
std::optional<std::string> environmentValue(std::string_view environ, std::string_view name);

// The short name as valid UTF-8: when it is not, every non-ASCII byte becomes U+FFFD.
std::string validName(std::string_view name);

// True when /proc/P/fdinfo/N says the descriptor holds an exclusive
// whole-file lock (flock): a line "lock:\t1: FLOCK  ADVISORY  WRITE ...".
bool holdsExclusiveFlock(std::string_view fdInfo);

}  // namespace quarn::proc
