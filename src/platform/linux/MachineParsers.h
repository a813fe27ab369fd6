// The Linux answers about the machine, as pure functions over the text of
// /proc/meminfo, /proc/stat and /proc/pressure/memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/MachineStatistics.h"

namespace quarn::proc {

// The memory split of /proc/meminfo in pages of `pageSize` bytes:
//   free = MemFree, active = Active, inactive = Inactive,
//   wired = SUnreclaim + KernelStack + PageTables + SecPageTables, or,
//   when larger, what MemTotal holds beyond free, internal, external and
//   compressor (the kernel's other memory, unevictable pages: "used" in
//   `free`),
//   compressor = Zswap, internal = AnonPages + Shmem (the swap-backed
//   pages: shared memory and tmpfs are the apps' memory and only swap can
//   free them; Linux has no purgeable class, so purgeable = 0),
//   external = Active(file) + Inactive(file) +
//   SReclaimable (the cache as `free` counts it, reclaimable kernel slab
//   included, so that cached + free stays close to MemAvailable),
//   speculative = 0; the parts add up to MemTotal; swap used = SwapTotal -
//   SwapFree (never below 0).
// Missing lines count 0; absent when no line of the file could be read.
std::optional<MemoryStatistics> parseMeminfo(std::string_view text, int64_t pageSize);

// MemTotal of /proc/meminfo in bytes.
std::optional<int64_t> parseMemTotal(std::string_view text);

// The first "cpu" line of /proc/stat: user; system + irq + softirq;
// idle + iowait; nice.
std::optional<CPUTicks> parseCPUTicks(std::string_view procStat);

// Thresholds of the pressure levels, in percent of the last 10 seconds.
inline constexpr double criticalFullAvg10 = 10;
inline constexpr double warningSomeAvg10 = 10;

// The level of /proc/pressure/memory: "full avg10" at least 10 gives 4,
// else "some avg10" at least 10 gives 2, else 1. Absent when neither line reads.
std::optional<int32_t> parsePressure(std::string_view text);

}  // namespace quarn::proc
