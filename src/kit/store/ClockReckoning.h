// How far the history may trust the wall clock: the store's reckoning of
// the time that has passed, kept from one maintenance to the next.
//
// The rule. Within one boot the kernel's boot clock counts every second that
// passes, sleep included, and never moves when the wall clock is set; so the
// time that passed since the last maintenance is exactly the uptime gained
// (the boot time as the wall clock reckons it, wall clock minus uptime, moves
// only when the clock is set). Across a reboot the boot clock starts again
// and the machine may have been off for any time: that time is read from the
// wall clock, as the time from the last maintenance to the new boot's start,
// so a weekend off counts in full, and a lead the clock had at the last
// maintenance is kept when the new boot starts after that maintenance by the
// same clock (a clock still set ahead), dropped when it starts before it (the
// clock was set back while the machine was off). A wall clock within a day of
// that reckoning is right (time zones of a hardware clock, steps of a time
// server), and so is one the kernel keeps in step with a time server; the
// reckoning then follows it. One more than a day ahead is wrong: retention
// then goes by the reckoning, so rows written meanwhile, stamped by the
// wrong clock, never count as time that passed. A clock behind the
// reckoning only keeps rows longer; the reckoning never goes back.
//
// When the clock comes back from a lead (it agrees with the reckoning again),
// the rows stamped after the reckoning were written while it was ahead: they
// are moved back by that lead, to when they were written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/BootClock.h"

namespace quarn {

struct ClockReckoning {
    int64_t passed = 0;   // Unix seconds up to which time is known to have passed
    int64_t wall = 0;     // the wall clock at that maintenance, Unix seconds
    double uptime = 0;    // the boot clock then, seconds
    std::string bootID;   // the boot then; empty when it could not be read

    // Seconds the wall clock was ahead of the reckoning (0 when it was not).
    int64_t lead() const;

    // "passed wall uptime bootID", as kept in the meta table.
    std::string text() const;
    static std::optional<ClockReckoning> parse(std::string_view text);
};

struct ClockJudgement {
    ClockReckoning next;        // the reckoning to keep after this maintenance
    int64_t retentionNow = 0;   // the time retention deletes by: the earlier of the clock and the reckoning
    int64_t ahead = 0;          // seconds the clock is ahead of the reckoning, when more than a day; else 0
    // When the clock came back from a lead: rows stamped after `futureAfter`
    // move back by `returnedFrom` seconds.
    int64_t returnedFrom = 0;
    int64_t futureAfter = 0;
};

namespace clock_reckoning {

// A clock at most this far ahead of the reckoning is taken as right.
inline constexpr int64_t tolerance = 86'400;

// The judgement at wall-clock time `now` with the boot clock's `boot`
// reading (absent: unknown, as across a reboot) after the reckoning `last`
// (absent: the history's first maintenance, which takes the clock as right).
ClockJudgement judge(int64_t now, const std::optional<BootClock::Reading>& boot,
                     const std::optional<ClockReckoning>& last);

}  // namespace clock_reckoning
}  // namespace quarn
