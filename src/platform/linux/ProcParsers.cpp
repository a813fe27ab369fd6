/*
 * Parses the per-process /proc texts (stat, status, smaps_rollup, cmdline, cgroup, environ,
 * fdinfo) into plain fields, and builds process entries and resource usage from them. Every
 * function works only on the text it is given, and returned views point into that text. parseStat
 * and parseStatus supply the fields that processEntry and resourceUsage combine with the boot time
 * from parseBootTime and the clock tick rate. Numbers go through number<> and kibToBytes, with
 * saturating or guarded arithmetic where a sum or product could overflow.
 */
#include "platform/linux/ProcParsers.h"

#include <algorithm>
#include <limits>

#include "platform/TextUtil.h"
#include "platform/linux/ProcText.h"

namespace quarn::proc {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The next blank-separated token of `rest`, which moves past it.
std::string_view nextToken(std::string_view& rest) {
    // Leading blanks are skipped first. At the end of `rest` the token comes back empty and `rest`
    // becomes empty, which callers take as no more fields.
    size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) ++start;
    size_t end = start;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const auto token = rest.substr(start, end - start);
    // Only the token is consumed, not the blank after it; the next call skips that blank.
    rest.remove_prefix(end);
    return token;
}

// The first number of a status value such as "\t    1668 kB".
std::optional<int64_t> kibValue(std::string_view value) { return number<int64_t>(nextToken(value)); }

// Calls `use(key, value)` for each "Key:value" line of a /proc text
// (status, smaps_rollup) until it returns false.
template <typename Use>
void eachKeyLine(std::string_view text, Use use) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos, and the rest of the text is taken as that line
        // and then cleared.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (!use(line.substr(0, colon), line.substr(colon + 1))) return;
    }
}

}  // namespace

std::optional<StatFields> parseStat(std::string_view text) {
    const size_t open = text.find('(');
    // The name in parentheses may itself hold spaces or ')', so the last ')' ends it: "42 (a) b) S
    // 1 ..." gives the name "a) b".
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;

    StatFields fields;
    std::string_view head = text.substr(0, open);
    // The pid is the only token before '('.
    const auto pid = number<int32_t>(nextToken(head));
    if (!pid) return std::nullopt;
    fields.pid = *pid;
    fields.name = text.substr(open + 1, close - open - 1);

    // Fields after the name, counted from 0 = field 3 (state).
    std::string_view rest = text.substr(close + 1);
    // Index 0 is field 3, so 1 is ppid (field 4), 6 flags (9), 11 utime (14), 12 stime (15) and 19
    // starttime (22). Reading stops after starttime, and a line with fewer tokens is refused.
    for (int index = 0; index <= 19; ++index) {
        const auto token = nextToken(rest);
        if (token.empty()) return std::nullopt;
        bool ok = true;
        switch (index) {
            case 0:
                // The state must be a single character; anything longer means the line was not
                // split as expected.
                if (token.size() != 1) return std::nullopt;
                fields.state = token[0];
                break;
            case 1: {
                const auto ppid = number<int32_t>(token);
                ok = ppid.has_value();
                fields.ppid = ppid.value_or(0);
                break;
            }
            case 6: {
                const auto flags = number<uint64_t>(token);
                ok = flags.has_value();
                fields.flags = flags.value_or(0);
                break;
            }
            case 11:
            case 12:
            case 19: {
                const auto ticks = number<uint64_t>(token);
                ok = ticks.has_value();
                (index == 11 ? fields.userTicks : index == 12 ? fields.systemTicks : fields.startTicks) = ticks.value_or(0);
                break;
            }
            default: break;
        }
        // A needed field that is not a number refuses the whole line. Fields at other indexes are
        // passed over without parsing.
        if (!ok) return std::nullopt;
    }
    return fields;
}

StatusFields parseStatus(std::string_view text) {
    StatusFields fields;
    // A field whose line is missing or unreadable stays absent; parseStatus itself never fails.
    eachKeyLine(text, [&](std::string_view key, std::string_view value) {
        if (key == "Uid") {
            // The Uid line lists the real, effective, saved and filesystem IDs, so skipping the
            // first leaves the effective one.
            nextToken(value);  // real user ID
            fields.effectiveUID = number<uint32_t>(nextToken(value));
        } else if (key == "VmRSS") {
            fields.residentKiB = kibValue(value);
        } else if (key == "RssAnon") {
            fields.anonymousKiB = kibValue(value);
        } else if (key == "VmData") {
            fields.dataKiB = kibValue(value);
        } else if (key == "VmSwap") {
            fields.swapKiB = kibValue(value);
        } else if (key == "Threads") {
            fields.threads = number<int32_t>(nextToken(value));
            // Stopping here assumes Threads follows every other key read above; one placed after
            // it would stay absent.
            return false;  // the last line this reader needs
        }
        return true;
    });
    return fields;
}

std::optional<int64_t> parseProportionalAnonymous(std::string_view smapsRollup) {
    std::optional<int64_t> anonymous;
    int64_t swapped = 0;
    eachKeyLine(smapsRollup, [&](std::string_view key, std::string_view value) {
        if (key == "Pss_Anon") {
            anonymous = kibValue(value);
            return anonymous.has_value();  // an unreadable share stops the reading: none is known
        }
        // An unreadable SwapPss counts as 0 rather than voiding the result, unlike Pss_Anon.
        if (key == "SwapPss") swapped = kibValue(value).value_or(0);
        return true;
    });
    if (!anonymous) return std::nullopt;
    // Bytes of proportional anonymous memory plus its proportional swap: Pss_Anon 100 kB and
    // SwapPss 20 kB give 120 × 1024 = 122880.
    return saturatingAdd(kibToBytes(*anonymous), kibToBytes(swapped));
}

// Maps a state letter to a level in groups: running 2; sleeping, disk wait, idle, paging and
// parked 3; stopped or traced 4; zombie or dead 5; any other letter 0.
int32_t runState(char state) {
    switch (state) {
        case 'R': return 2;
        case 'S':
        case 'D':
        case 'I':
        case 'W':
        case 'P': return 3;
        case 'T':
        case 't': return 4;
        case 'Z':
        case 'X': return 5;
        default: return 0;
    }
}

int64_t startSecond(uint64_t startTicks, int64_t bootTime, int64_t ticksPerSecond) {
    // Without a usable tick rate the start is taken as the boot time itself.
    if (ticksPerSecond <= 0) return bootTime;
    const uint64_t seconds = startTicks / static_cast<uint64_t>(ticksPerSecond);
    // Keeps bootTime + seconds from overflowing. A negative bootTime counts as 0 in the bound, so
    // the sum stays in range, and past the bound the result is int64 max.
    if (seconds > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - std::max<int64_t>(bootTime, 0))) {
        return std::numeric_limits<int64_t>::max();
    }
    return bootTime + static_cast<int64_t>(seconds);
}

uint64_t ticksToNanoseconds(uint64_t ticks, int64_t ticksPerSecond) {
    if (ticksPerSecond <= 0) return 0;
    const auto perSecond = static_cast<uint64_t>(ticksPerSecond);
    constexpr uint64_t nanos = 1'000'000'000ull;
    const uint64_t whole = ticks / perSecond;
    // Dividing first keeps ticks × 1e9 from overflowing. Whole seconds stay one short of max/1e9,
    // so adding the fraction, which is below 1e9, stays in range. For example, 250 ticks at 100
    // per second give 2e9 + 50 × 1e9 / 100 = 2.5e9 ns.
    if (whole > std::numeric_limits<uint64_t>::max() / nanos - 1) return std::numeric_limits<uint64_t>::max();
    return whole * nanos + (ticks % perSecond) * nanos / perSecond;
}

std::optional<ProcessEntry> processEntry(const StatFields& stat, const StatusFields& status, int64_t bootTime,
                                         int64_t ticksPerSecond) {
    // Non-positive pids, kernel threads (kernelThreadFlag set) and processes whose status gave no
    // effective UID yield no entry.
    if (stat.pid <= 0 || (stat.flags & kernelThreadFlag) != 0 || !status.effectiveUID) return std::nullopt;
    ProcessEntry entry;
    entry.pid = stat.pid;
    entry.ppid = stat.ppid;
    entry.uid = *status.effectiveUID;
    entry.shortName = validName(stat.name);
    entry.startSecond = startSecond(stat.startTicks, bootTime, ticksPerSecond);
    entry.state = runState(stat.state);
    return entry;
}

ResourceUsage resourceUsage(const StatFields& stat, const StatusFields& status, int64_t ticksPerSecond) {
    ResourceUsage usage;
    // The footprint is anonymous resident memory plus swapped memory, in bytes; missing status
    // lines count 0.
    const int64_t anonymous = kibToBytes(status.anonymousKiB.value_or(0));
    const int64_t swapped = kibToBytes(status.swapKiB.value_or(0));
    usage.footprint = saturatingAdd(anonymous, swapped);
    usage.resident = kibToBytes(status.residentKiB.value_or(0));
    usage.userTimeNanos = ticksToNanoseconds(stat.userTicks, ticksPerSecond);
    usage.systemTimeNanos = ticksToNanoseconds(stat.systemTicks, ticksPerSecond);
    // The ticks are added before converting, so the total is rounded once rather than being the
    // sum of two rounded halves.
    usage.cpuTimeNanos = ticksToNanoseconds(saturatingAdd(stat.userTicks, stat.systemTicks), ticksPerSecond);
    usage.energyNanojoules = 0;  // Linux keeps no energy counter per process
    return usage;
}

std::optional<int64_t> parseBootTime(std::string_view procStat) {
    for (const auto line : text::split(procStat, '\n')) {
        if (!line.starts_with("btime ")) continue;
        // The value after "btime " is the boot time in seconds since the epoch.
        std::string_view value = line.substr(6);
        return number<int64_t>(nextToken(value));
    }
    return std::nullopt;
}

std::vector<std::string> parseCommandLine(std::string_view text) {
    if (text.empty()) return {};
    // Each argument ends in a NUL; a process that rewrote its arguments
    // may have written over the last one.
    if (text.back() == '\0') text.remove_suffix(1);
    std::vector<std::string> arguments;
    for (const auto argument : text::split(text, '\0')) arguments.emplace_back(argument);
    return arguments;
}

std::string_view withoutDeletedSuffix(std::string_view target) {
    // Only one trailing deletedSuffix is removed; a suffix elsewhere in the target is kept.
    if (target.ends_with(deletedSuffix)) target.remove_suffix(deletedSuffix.size());
    return target;
}

namespace {

// The control group path systemd keeps its units in: the unified
// hierarchy's line ("0::"), else the systemd hierarchy's ("name=systemd").
std::optional<std::string_view> systemdGroupPath(std::string_view text) {
    // The unified line ("0::") is returned as soon as it is seen. A name=systemd line is only kept
    // for when none appears, and the last such line wins.
    std::optional<std::string_view> path;
    for (const auto line : text::nonEmptyLines(text)) {
        // "hierarchy-ID:controllers:path"
        const auto first = line.find(':');
        // Without a first colon, `second` stays npos and the line is skipped.
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        if (id == "0" && controllers.empty()) return line.substr(second + 1);
        if (controllers == "name=systemd") path = line.substr(second + 1);
    }
    return path;
}

// "user@UID.service": the cgroup of one user's service manager.
bool isUserManager(std::string_view component) {
    constexpr std::string_view prefix = "user@";
    constexpr std::string_view suffix = ".service";
    if (!component.starts_with(prefix) || !component.ends_with(suffix)) return false;
    const auto uid = component.substr(prefix.size(), component.size() - prefix.size() - suffix.size());
    return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A scope's name: the rules of a service name, with ".scope" at the end.
bool isScopeUnitName(std::string_view name) {
    constexpr std::string_view suffix = ".scope";
    if (!name.ends_with(suffix)) return false;
    // Swapping ".scope" for ".service" lets isServiceUnitName judge the stem by the same rules.
    std::string asService(name.substr(0, name.size() - suffix.size()));
    asService += ".service";
    return isServiceUnitName(asService);
}

}  // namespace

std::optional<UnitPlacement> unitPlacementFromCgroup(std::string_view text) {
    const auto path = systemdGroupPath(text);
    if (!path) return std::nullopt;
    std::vector<std::string_view> components;
    for (const auto component : text::split(*path, '/')) {
        if (!component.empty()) components.push_back(component);
    }
    UnitPlacement placement;
    auto at = std::find_if(components.begin(), components.end(), isUserManager);
    if (at != components.end()) {
        placement.manager = UnitPlacement::Manager::user;
        ++at;
    } else {
        at = components.begin();
    }
    for (; at != components.end() && at->ends_with(".slice"); ++at) {
        if (placement.manager == UnitPlacement::Manager::user && *at == "session.slice") placement.sessionSlice = true;
    }
    // A path made only of slices, or one ending at the user manager, names no unit.
    if (at == components.end()) return std::nullopt;
    if (!isServiceUnitName(*at) && !isScopeUnitName(*at)) return std::nullopt;
    placement.unit = std::string(*at);
    return placement;
}

std::optional<std::string> environmentValue(std::string_view environ, std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (const auto entry : text::split(environ, '\0')) {
        // A match needs the name followed at once by '='; for PATH, the entries PATHX=1 and PATH
        // alone are skipped.
        if (entry.size() <= name.size() || !entry.starts_with(name) || entry[name.size()] != '=') continue;
        const std::string_view value = entry.substr(name.size() + 1);
        // The first match decides: an invalid UTF-8 value makes the answer absent instead of
        // searching further.
        if (!text::isValidUTF8(value)) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

bool holdsExclusiveFlock(std::string_view fdInfo) {
    while (!fdInfo.empty()) {
        const std::size_t end = fdInfo.find('\n');
        std::string_view line = fdInfo.substr(0, end);
        fdInfo = end == std::string_view::npos ? std::string_view() : fdInfo.substr(end + 1);
        if (!line.starts_with("lock:")) continue;
        // Words after the number: a waiter's line has "->" before the kind.
        std::vector<std::string_view> words;
        // Words start after the five characters of "lock:", and the lock number is the first word.
        for (std::size_t at = 5; at < line.size();) {
            const std::size_t start = line.find_first_not_of(" \t", at);
            if (start == std::string_view::npos) break;
            const std::size_t stop = std::min(line.find_first_of(" \t", start), line.size());
            words.push_back(line.substr(start, stop - start));
            at = stop;
        }
        // For "lock: 1: FLOCK ADVISORY WRITE ...", the words are 1:, FLOCK, ADVISORY and WRITE. A
        // waiter's "->" shifts FLOCK to the third word, so such lines fail this check.
        if (words.size() >= 4 && words[1] == "FLOCK" && words[3] == "WRITE") return true;
    }
    return false;
}

std::string validName(std::string_view name) {
    // Once any part is invalid, every byte at 0x80 or above becomes the same three-byte sequence,
    // including bytes of sequences that were valid, while ASCII bytes are kept as they are.
    if (text::isValidUTF8(name)) return std::string(name);
    std::string repaired;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x80) {
            repaired.push_back(c);
        } else {
            repaired += "\xEF\xBF\xBD";
        }
    }
    return repaired;
}

}  // namespace quarn::proc
