#include "kit/sampling/TopBridge.h"

#include <cmath>
#include <system_error>

#include "kit/sampling/ToolOutput.h"
#include "platform/TextUtil.h"
#include "BuildConfig.h"

namespace quarn {

TopBridge::TopBridge() : TopBridge(CommandRunner::system(), build::topPath) {}

TopBridge::TopBridge(const CommandRunner& runner, std::string program)
    : runner_(runner), program_(std::move(program)), cache_(std::make_shared<const Map>()) {}

TopBridge::~TopBridge() { waitForRefresh(); }

void TopBridge::waitForRefresh() {
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<const TopBridge::Map> TopBridge::footprints(uint64_t now) {
    std::shared_ptr<const Map> current;
    {
        std::lock_guard guard(lock_);
        if (now - lastRefresh_ <= backoff_.wait() || refreshing_) return cache_;
        refreshing_ = true;
        lastRefresh_ = now;
        current = cache_;
    }

    if (!current->empty()) {
        // The last refresh has cleared `refreshing`, so its thread is ending.
        waitForRefresh();
        try {
            worker_ = std::thread([this] { install(collect(runner_, program_)); });
        } catch (const std::system_error&) {
            // No thread to be had: this refresh is skipped, the period still counts.
            install(Map{});
        }
        return current;
    }

    // First fill: the caller waits, so the first sample already has figures.
    install(collect(runner_, program_));
    std::lock_guard guard(lock_);
    return cache_;
}

void TopBridge::install(Map fresh) {
    // Built outside the lock; the lock is held only to swap the pointer.
    std::shared_ptr<const Map> replacement;
    if (!fresh.empty()) replacement = std::make_shared<const Map>(std::move(fresh));
    std::lock_guard guard(lock_);
    if (replacement) {
        cache_ = std::move(replacement);
        backoff_.succeeded();
    } else {
        backoff_.failed();
    }
    refreshing_ = false;
}

TopBridge::Map TopBridge::collect() { return collect(CommandRunner::system(), build::topPath); }

TopBridge::Map TopBridge::collect(const CommandRunner& runner, const std::string& program) {
    const CommandResult result =
        runner.run(tool_output::request(program, {"-l", "1", "-stats", "pid,mem,command", "-o", "mem"}));
    const auto output = tool_output::usableOutput(result);
    return output ? parse(*output) : Map{};
}

TopBridge::Map TopBridge::parse(std::string_view output) {
    Map map;
    for (const auto line : text::nonEmptyLines(output)) {
        std::string_view field[2];
        if (tool_output::fields(line, field) < 2) continue;
        const auto pid = text::parseInt32(field[0]);
        const auto bytes = parseMemory(field[1]);
        if (!pid || *pid < 1 || !bytes || *bytes < 1) continue;
        map[*pid] = *bytes;
    }
    return map;
}

std::optional<int64_t> TopBridge::parseMemory(std::string_view figure) {
    if (figure.ends_with('+') || figure.ends_with('-')) figure.remove_suffix(1);
    if (figure.empty()) return std::nullopt;

    const char unit = figure.back();
    // top always prints a unit; a figure ending in a digit is a plain byte count.
    if (unit >= '0' && unit <= '9') return text::parseInt64(figure);

    const auto value = tool_output::decimalDouble(figure.substr(0, figure.size() - 1));
    if (!value) return text::parseInt64(figure);
    double bytes = *value;
    switch (unit) {
        case 'K':
        case 'k': bytes *= 1024.0; break;
        case 'M':
        case 'm': bytes *= 1024.0 * 1024.0; break;
        case 'G':
        case 'g': bytes *= 1024.0 * 1024.0 * 1024.0; break;
        default: break;
    }
    bytes = std::trunc(bytes);
    // 2^63 is the first double past the range; figures outside it (and NaN) give no value.
    if (!(bytes >= -9223372036854775808.0 && bytes < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(bytes);
}

}  // namespace quarn
