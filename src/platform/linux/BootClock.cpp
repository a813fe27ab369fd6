/*
 * Reads the Linux boot clock: the boot id and the uptime come from proc files through the
 * boot_clock parsers, and a reading is given only when both parse. Whether the clock is
 * synchronised is judged again on each read, first by adjtimex, then by checking the realtime
 * clock against the boot time of /proc/stat plus the uptime. BootClock::system hands out one
 * instance for the whole program.
 */
#include "platform/BootClock.h"

#include <cmath>
#include <ctime>
#include <sys/timex.h>

#include "platform/TextUtil.h"
#include "platform/linux/BootClockReading.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcParsers.h"
#include "platform/linux/ProcText.h"

namespace quarn {
namespace boot_clock {

std::optional<double> parseUptime(std::string_view text) {
    // Keeps only the text before the first blank, tab or newline, so "12345.67 54321.00" yields
    // "12345.67".
    const std::string_view first = text.substr(0, text.find_first_of(" \t\n"));
    // Digits and a point only: no sign, exponent, "inf" or "nan".
    if (first.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    return proc::number<double>(first);
}

std::optional<std::string> parseBootID(std::string_view text) {
    const std::string_view id = text::trim(text);
    if (id.empty()) return std::nullopt;
    return std::string(id);
}

bool isKernelClock(double wallClock, long long bootTime, double uptime) {
    // For example, a boot time of 1000 with an uptime of 50.4 expects 1050.4; a wall clock of 1052
    // differs by 1.6, within sameClockSeconds, so this is true.
    return std::fabs(wallClock - (static_cast<double>(bootTime) + uptime)) <= sameClockSeconds;
}

}  // namespace boot_clock

namespace {

// The boot id is a short line; /proc/uptime two numbers.
class LinuxBootClock final : public BootClock {
public:
    std::optional<Reading> read() const override {
        const auto idText = proc::readFile("/proc/sys/kernel/random/boot_id");
        const auto uptimeText = proc::readFile("/proc/uptime");
        const auto id = idText ? boot_clock::parseBootID(*idText) : std::nullopt;
        const auto uptime = uptimeText ? boot_clock::parseUptime(*uptimeText) : std::nullopt;
        if (!id || !uptime) return std::nullopt;
        return Reading{*id, *uptime, synchronised(*uptime)};
    }

private:
    static bool synchronised(double uptime) {
        timex state{};
        // Either a clock error or the unsynchronised flag settles the answer as false before
        // /proc/stat is read at all.
        if (adjtimex(&state) == TIME_ERROR || (state.status & STA_UNSYNC) != 0) return false;
        const auto stat = proc::readFile("/proc/stat");
        const auto bootTime = stat ? proc::parseBootTime(*stat) : std::nullopt;
        if (!bootTime) return false;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double wall = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        return boot_clock::isKernelClock(wall, *bootTime, uptime);
    }
};

}  // namespace

const BootClock& BootClock::system() {
    // Allocated once and never deleted, so the returned reference is never destroyed.
    static const LinuxBootClock* const clock = new LinuxBootClock();
    return *clock;
}

}  // namespace quarn
