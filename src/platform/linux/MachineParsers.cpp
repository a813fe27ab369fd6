#include "platform/linux/MachineParsers.h"

#include <algorithm>

#include <cmath>
#include <string>

#include "platform/TextUtil.h"
#include "platform/linux/ProcText.h"

namespace quarn::proc {
namespace {

// Blank-separated fields of a line, at most `N`.
template <std::size_t N>
std::size_t fields(std::string_view line, std::string_view (&out)[N]) {
    std::size_t count = 0;
    for (const auto field : text::split(line, ' ')) {
        if (field.empty()) continue;
        if (count == N) break;
        out[count++] = field;
    }
    return count;
}

// The "Key:   123 kB" lines of /proc/meminfo, calling `use(key, kib)` for each.
template <typename Use>
bool eachMeminfoLine(std::string_view text, Use use) {
    bool any = false;
    for (const auto line : text::split(text, '\n')) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value[2];
        if (fields(line.substr(colon + 1), value) == 0) continue;
        const auto kib = number<int64_t>(value[0]);
        if (!kib || *kib < 0) continue;
        any = true;
        use(line.substr(0, colon), *kib);
    }
    return any;
}

}  // namespace

std::optional<MemoryStatistics> parseMeminfo(std::string_view text, int64_t pageSize) {
    if (pageSize <= 0) return std::nullopt;
    struct {
        int64_t total = 0, free = 0, active = 0, inactive = 0, wired = 0, zswap = 0, anon = 0, file = 0,
                swapTotal = 0, swapFree = 0;
    } kib;
    const bool any = eachMeminfoLine(text, [&](std::string_view key, int64_t value) {
        if (key == "MemTotal") kib.total = value;
        else if (key == "MemFree") kib.free = value;
        else if (key == "Active") kib.active = value;
        else if (key == "Inactive") kib.inactive = value;
        else if (key == "SUnreclaim" || key == "KernelStack" || key == "PageTables" || key == "SecPageTables")
            kib.wired = saturatingAdd(kib.wired, value);
        else if (key == "Zswap") kib.zswap = value;
        // Shared memory and tmpfs files are swap-backed like anonymous pages:
        // only swap can free them, and MemAvailable leaves them out. They
        // are the apps' memory, not the kernel's and not the cache.
        else if (key == "AnonPages" || key == "Shmem") kib.anon = saturatingAdd(kib.anon, value);
        // The reclaimable kernel caches (dentries, inodes) go with the file
        // cache, as `free` counts them: otherwise they are in no part at all.
        else if (key == "Active(file)" || key == "Inactive(file)" || key == "SReclaimable")
            kib.file = saturatingAdd(kib.file, value);
        else if (key == "SwapTotal") kib.swapTotal = value;
        else if (key == "SwapFree") kib.swapFree = value;
    });
    if (!any) return std::nullopt;
    // What no other part holds the kernel keeps for itself (vmalloc and
    // per-CPU areas, driver pages, unevictable pages outside the other
    // lines): it goes with the kernel memory that cannot be reclaimed, as
    // `free` counts it in "used", so that the parts add up to MemTotal.
    const int64_t counted = saturatingAdd(saturatingAdd(saturatingAdd(kib.free, kib.anon), kib.file), kib.zswap);
    if (kib.total > counted) kib.wired = std::max(kib.wired, kib.total - counted);

    const auto pages = [&](int64_t value) { return kibToBytes(value) / pageSize; };
    MemoryStatistics stats;
    stats.pages.free = pages(kib.free);
    stats.pages.active = pages(kib.active);
    stats.pages.inactive = pages(kib.inactive);
    stats.pages.wired = pages(kib.wired);
    stats.pages.compressor = pages(kib.zswap);
    stats.pages.internal = pages(kib.anon);
    stats.pages.purgeable = 0;
    stats.pages.external = pages(kib.file);
    stats.pages.speculative = 0;
    stats.swap.total = kibToBytes(kib.swapTotal);
    stats.swap.used = kib.swapTotal > kib.swapFree ? kibToBytes(kib.swapTotal - kib.swapFree) : 0;
    return stats;
}

std::optional<int64_t> parseMemTotal(std::string_view text) {
    std::optional<int64_t> total;
    eachMeminfoLine(text, [&](std::string_view key, int64_t value) {
        if (key == "MemTotal") total = kibToBytes(value);
    });
    return total;
}

std::optional<CPUTicks> parseCPUTicks(std::string_view procStat) {
    for (const auto line : text::split(procStat, '\n')) {
        if (!line.starts_with("cpu ")) continue;
        // cpu user nice system idle iowait irq softirq ...
        std::string_view field[8];
        const std::size_t count = fields(line, field);
        if (count < 5) return std::nullopt;
        uint64_t value[7] = {};
        for (std::size_t i = 1; i < count; ++i) {
            const auto parsed = number<uint64_t>(field[i]);
            if (!parsed) return std::nullopt;
            value[i - 1] = *parsed;
        }
        CPUTicks ticks;
        ticks.user = value[0];
        ticks.nice = value[1];
        ticks.system = saturatingAdd(saturatingAdd(value[2], value[5]), value[6]);
        ticks.idle = saturatingAdd(value[3], value[4]);
        return ticks;
    }
    return std::nullopt;
}

std::optional<int32_t> parsePressure(std::string_view text) {
    std::optional<double> some;
    std::optional<double> full;
    for (const auto line : text::split(text, '\n')) {
        std::string_view field[5];
        const std::size_t count = fields(line, field);
        if (count < 2 || !field[1].starts_with("avg10=")) continue;
        const auto value = number<double>(field[1].substr(6));
        if (!value || !std::isfinite(*value)) continue;
        if (field[0] == "some") some = value;
        if (field[0] == "full") full = value;
    }
    if (!some && !full) return std::nullopt;
    if (full && *full >= criticalFullAvg10) return 4;
    if (some && *some >= warningSomeAvg10) return 2;
    return 1;
}

}  // namespace quarn::proc
