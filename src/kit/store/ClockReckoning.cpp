#include "kit/store/ClockReckoning.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "kit/sampling/ToolOutput.h"
#include "platform/TextUtil.h"

namespace quarn {

int64_t ClockReckoning::lead() const { return wall > passed ? wall - passed : 0; }

std::string ClockReckoning::text() const { return fmt::format("{} {} {:.3f} {}", passed, wall, uptime, bootID); }

std::optional<ClockReckoning> ClockReckoning::parse(std::string_view text) {
    const std::vector<std::string_view> fields = text::split(text, ' ');
    if (fields.size() != 4) return std::nullopt;
    const auto passed = text::parseInt64(fields[0]);
    const auto wall = text::parseInt64(fields[1]);
    const auto uptime = tool_output::decimalDouble(fields[2]);
    if (!passed || !wall || !uptime || !std::isfinite(*uptime) || *uptime < 0) return std::nullopt;
    return ClockReckoning{*passed, *wall, *uptime, std::string(fields[3])};
}

namespace clock_reckoning {
namespace {

// The time that passed up to `now` as far as the boot clock and the last
// reckoning tell (see the header for the rule).
int64_t reckoned(int64_t now, const std::optional<BootClock::Reading>& boot, const ClockReckoning& last) {
    const bool sameBoot = boot && !last.bootID.empty() && boot->bootID == last.bootID && boot->uptime >= last.uptime;
    if (sameBoot) return last.passed + static_cast<int64_t>(std::floor(boot->uptime - last.uptime));
    // A new boot (or no boot clock): the time it was off is the wall clock's.
    const int64_t uptime = boot ? static_cast<int64_t>(std::floor(boot->uptime)) : 0;
    const int64_t bootStart = now - uptime;
    const bool stillAhead = last.lead() > tolerance && bootStart >= last.wall;
    const int64_t keptLead = stillAhead ? last.lead() : 0;
    return std::max(last.passed + uptime, now - keptLead);
}

}  // namespace

ClockJudgement judge(int64_t now, const std::optional<BootClock::Reading>& boot,
                     const std::optional<ClockReckoning>& last) {
    ClockJudgement judgement;
    const int64_t passedNow = last ? reckoned(now, boot, *last) : now;
    const bool synchronised = boot && boot->synchronised;
    const bool right = synchronised || now <= passedNow + tolerance;
    int64_t passed = passedNow;
    if (synchronised) {
        passed = now;
    } else if (right) {
        passed = std::max(passedNow, now);
    }
    judgement.next = ClockReckoning{passed, now, boot ? boot->uptime : 0, boot ? boot->bootID : std::string()};
    judgement.retentionNow = std::min(now, passed);
    if (!right) judgement.ahead = now - passed;
    // Back from a lead: the clock agrees with the reckoning again (not merely
    // fell behind it, which proves nothing about rows stamped after it).
    const bool agrees = synchronised || now >= passedNow - tolerance;
    if (last && last->lead() > tolerance && right && agrees) {
        judgement.returnedFrom = last->lead();
        judgement.futureAfter = std::max(now, passed);
    }
    return judgement;
}

}  // namespace clock_reckoning
}  // namespace quarn
