// Resident size and CPU percent of every process from `ps`, for the
// processes the sampler may not read itself. Runs the tool at most every
// 20 seconds and answers from its cache in between.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/support/Backoff.h"
#include "platform/CommandRunner.h"

namespace quarn {

class PSBridge {
public:
    struct Entry {
        int64_t rss = 0;  // resident size, bytes
        double cpu = 0;   // CPU percent as ps reports it
    };
    using Map = std::unordered_map<int32_t, Entry>;

    // Refresh period, nanoseconds of uptime.
    static constexpr uint64_t ttl = 20'000'000'000ull;

    PSBridge();
    PSBridge(const CommandRunner& runner, std::string program);

    // The cached map, refreshed first when the period has passed since the
    // last run was started (longer after failed runs in a row, see Backoff). `now` is the uptime in nanoseconds. Blocks while
    // ps runs. The reference stays valid until the next call.
    const Map& values(uint64_t now);

    // Lines "PID KiB CPU" separated by runs of blanks; other lines skipped,
    // a later line for a PID replaces an earlier one.
    static Map parse(std::string_view output);

private:
    const CommandRunner& runner_;
    std::string program_;
    Map cache_;                // figures of the last successful run
    uint64_t lastRefresh_ = 0;  // uptime when ps was last started
    bool refreshing_ = false;   // a run is under way
    Backoff backoff_{ttl};      // the wait after the last run
};

}  // namespace quarn
