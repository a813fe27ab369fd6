// Time as the system sees it. Code that waits or measures takes a Clock so
// tests can drive time without sleeping.
#pragma once

#include <cstdint>

namespace quarn {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since boot in nanoseconds; never steps back.
    virtual uint64_t uptimeNanoseconds() const = 0;
    // Wall-clock time in Unix seconds, with fractions.
    virtual double now() const = 0;
    // Blocks the caller for `seconds` (a fake clock advances instead).
    virtual void sleep(double seconds) const = 0;
    // CPU time this process has used so far (all threads), nanoseconds.
    virtual uint64_t processCPUNanoseconds() const = 0;
    // CPU time used so far by this process's children that have ended and
    // been waited for (the programs it ran), nanoseconds.
    virtual uint64_t childrenCPUNanoseconds() const = 0;

    // Whole Unix seconds of now().
    int64_t nowSeconds() const;

    static const Clock& system();
};

}  // namespace quarn
