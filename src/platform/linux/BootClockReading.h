// The pieces of the Linux boot clock: the boot's identity from
// /proc/sys/kernel/random/boot_id, the uptime from /proc/uptime (the kernel's
// boot clock, which a program that fakes its own clocks cannot move), and
// whether the kernel's wall clock is in step with a time server (adjtimex
// reports no clock error) and is the clock this program reads (it agrees
// with the kernel's boot time of /proc/stat plus the uptime).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::boot_clock {

// The first field of /proc/uptime ("12345.67 54321.00"): seconds since the
// boot; absent for anything else.
std::optional<double> parseUptime(std::string_view text);

// The boot id without blanks around it; absent when empty.
std::optional<std::string> parseBootID(std::string_view text);

// The program's wall clock is the kernel's when it lies within this many
// seconds of the kernel's boot time (whole seconds) plus the uptime.
inline constexpr double sameClockSeconds = 5;

// True when `wallClock` (the program's) agrees with `bootTime` + `uptime`
// (the kernel's).
bool isKernelClock(double wallClock, long long bootTime, double uptime);

}  // namespace quarn::boot_clock
