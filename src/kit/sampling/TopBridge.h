// Memory footprint of every process from `top`, for the processes the
// sampler may not read itself. Runs the tool at most every 300 seconds:
// the first fill on the caller's thread, every later refresh in the
// background while the previous figures are handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "kit/support/Backoff.h"
#include "platform/CommandRunner.h"

namespace quarn {

class TopBridge {
public:
    using Map = std::unordered_map<int32_t, int64_t>;  // PID -> footprint, bytes

    // Refresh period, nanoseconds of uptime.
    static constexpr uint64_t ttl = 300'000'000'000ull;

    TopBridge();
    TopBridge(const CommandRunner& runner, std::string program);
    // Waits for a background refresh under way (bounded by the tool's time-out).
    ~TopBridge();
    TopBridge(const TopBridge&) = delete;
    TopBridge& operator=(const TopBridge&) = delete;

    // The cached map; refreshed when the period has passed since the last
    // refresh was started (longer after failed runs in a row, see Backoff): synchronously while the cache is still empty,
    // otherwise in the background. The map is shared, never copied; it does
    // not change once handed out.
    std::shared_ptr<const Map> footprints(uint64_t now);

    // Blocks until a background refresh under way has installed its result.
    void waitForRefresh();

    // Runs top once and parses it; an empty map on any failure.
    static Map collect();
    static Map collect(const CommandRunner& runner, const std::string& program);

    // Lines "PID MEM ..." with a PID of at least 1 and a memory figure of at
    // least 1 byte; other lines skipped, a later line for a PID wins.
    static Map parse(std::string_view output);

    // One figure of top's memory column (1611M, 940K+, 2G-, 0B) as bytes.
    static std::optional<int64_t> parseMemory(std::string_view figure);

private:
    void install(Map fresh);

    const CommandRunner& runner_;
    const std::string program_;
    std::mutex lock_;                   // guards the four fields below
    std::shared_ptr<const Map> cache_;  // figures of the last successful run
    uint64_t lastRefresh_ = 0;          // uptime when the last refresh was started
    bool refreshing_ = false;           // a refresh is under way
    Backoff backoff_{ttl};              // the wait after the last refresh
    // The background refresh; only the owner's thread starts and joins it.
    std::thread worker_;
};

}  // namespace quarn
