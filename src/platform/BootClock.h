// The machine's boot as the kernel counts it: which boot this is, how long
// ago it began, and whether the kernel keeps the wall clock in step with a
// time server. The kernel's boot clock counts sleep and never moves when the
// wall clock is set, so it tells time that passed from a clock that was set:
// within one boot, the wall clock minus the uptime (the boot time as the
// wall clock reckons it) stays put while time passes and moves by exactly
// as much as the wall clock is set.
#pragma once

#include <optional>
#include <string>

namespace quarn {

class BootClock {
public:
    struct Reading {
        std::string bootID;         // differs for every boot of the machine
        double uptime = 0;          // seconds since the boot, sleep included
        bool synchronised = false;  // the wall clock this program reads is the kernel's,
                                    // and the kernel keeps it in step with a time server
    };

    virtual ~BootClock() = default;
    // Absent when the boot or its uptime cannot be read.
    virtual std::optional<Reading> read() const = 0;

    static const BootClock& system();
};

}  // namespace quarn
