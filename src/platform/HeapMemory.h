// This program's memory allocator. Memory the program frees stays with the
// allocator, ready for the next allocation, and much of it is not handed
// back to the system by itself: after a burst that is room the program no
// longer needs but still holds.
#pragma once

namespace quarn {

class HeapMemory {
public:
    virtual ~HeapMemory() = default;
    // Hands the free memory the allocator holds back to the system, as far
    // as it can. Takes a moment (it walks the free memory), so it is for
    // after a burst, not for every pass.
    virtual void returnFreeMemory() const = 0;

    static const HeapMemory& system();
};

}  // namespace quarn
