#include "platform/Clock.h"

#include <cmath>
#include <ctime>
#include <sys/resource.h>
#include <sys/time.h>

namespace quarn {
namespace {

uint64_t nanoseconds(const timeval& time) {
    return static_cast<uint64_t>(time.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(time.tv_usec) * 1000ull;
}

class SystemClock final : public Clock {
public:
    uint64_t uptimeNanoseconds() const override {
        timespec ts{};
        // CLOCK_BOOTTIME keeps counting while the machine sleeps, like the
        // uptime clock the history's durations are measured with.
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
    }

    double now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    uint64_t processCPUNanoseconds() const override {
        timespec ts{};
        if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
        return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
    }

    uint64_t childrenCPUNanoseconds() const override {
        rusage usage{};
        if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
        return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
    }

    void sleep(double seconds) const override {
        if (!(seconds > 0)) return;
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(std::floor(seconds));
        ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

}  // namespace

int64_t Clock::nowSeconds() const {
    const double value = std::floor(now());
    return std::isfinite(value) ? static_cast<int64_t>(value) : 0;
}

const Clock& Clock::system() {
    // Never destroyed: a thread may still read the time (a log line) while
    // the process ends and static objects go away.
    static const SystemClock* const clock = new SystemClock();
    return *clock;
}

}  // namespace quarn
