// An allocator that only counts how often its free memory was asked back.
#pragma once

#include <atomic>

#include "platform/HeapMemory.h"

namespace quarn {

class FakeHeapMemory final : public HeapMemory {
public:
    void returnFreeMemory() const override { ++returns; }
    mutable std::atomic<int> returns{0};
};

}  // namespace quarn
