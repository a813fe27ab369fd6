// Who this process is: user IDs and own PID.
#pragma once

#include <cstdint>

namespace quarn {

class Identity {
public:
    virtual ~Identity() = default;
    virtual uint32_t effectiveUserID() const = 0;
    virtual uint32_t realUserID() const = 0;
    virtual int32_t ownPID() const = 0;

    // The identity of the running process.
    static const Identity& system();
};

}  // namespace quarn
