/*
 * Runs ps for each process's PID, resident KiB and CPU percent, and parses the text into a map
 * keyed by PID. values() decides when to run the tool and keeps the last non-empty map as its
 * cache; parse() turns one run's output into entries.
 */
#include "kit/sampling/PSBridge.h"

#include <limits>

#include "kit/sampling/ToolOutput.h"
#include "platform/TextUtil.h"
#include "BuildConfig.h"

namespace quarn {

PSBridge::PSBridge() : PSBridge(CommandRunner::system(), build::psPath) {}

PSBridge::PSBridge(const CommandRunner& runner, std::string program) : runner_(runner), program_(std::move(program)) {}

const PSBridge::Map& PSBridge::values(uint64_t now) {
    if (now - lastRefresh_ <= backoff_.wait() || refreshing_) return cache_;
    refreshing_ = true;
    lastRefresh_ = now;

    const CommandResult result = runner_.run(tool_output::request(program_, {"-axo", "pid=,rss=,%cpu="}));
    refreshing_ = false;

    const auto output = tool_output::usableOutput(result);
    Map fresh = output ? parse(*output) : Map{};
    // An empty map, whether from a failed run or unusable output, counts as a failure: the wait
    // grows and the previous figures stay.
    if (fresh.empty()) {
        backoff_.failed();
        return cache_;
    }
    backoff_.succeeded();
    cache_ = std::move(fresh);
    return cache_;
}

PSBridge::Map PSBridge::parse(std::string_view output) {
    Map map;
    for (const auto line : text::nonEmptyLines(output)) {
        std::string_view field[3];
        if (tool_output::fields(line, field) < 3) continue;
        const auto pid = text::parseInt32(field[0]);
        const auto kib = text::parseInt64(field[1]);
        const auto cpu = tool_output::decimalDouble(field[2]);
        if (!pid || !kib || !cpu) continue;
        // Sizes whose byte count would overflow are skipped; a line "123 4096 1.5" gives PID 123
        // with 4194304 bytes and 1.5 percent.
        if (*kib > std::numeric_limits<int64_t>::max() / 1024 || *kib < std::numeric_limits<int64_t>::min() / 1024) {
            continue;
        }
        map[*pid] = Entry{*kib * 1024, *cpu};
    }
    return map;
}

}  // namespace quarn
