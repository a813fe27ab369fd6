// Machine figures held in memory; tests set what each call answers.
#pragma once

#include "platform/MachineStatistics.h"

namespace quarn {

class FakeMachineStatistics final : public MachineStatistics {
public:
    // Every field is public and is returned unchanged by the matching call; each optional answer
    // stays absent until a test sets it, and installedMemory answers 0 until then.
    int64_t page = 4096;
    int64_t installed = 0;
    std::optional<MemoryStatistics> memoryAnswer;
    std::optional<int32_t> pressureAnswer;
    std::optional<LoadAverages> loadAnswer;
    std::optional<CPUTicks> ticksAnswer;

    int64_t pageSize() const override { return page; }
    int64_t installedMemory() const override { return installed; }
    std::optional<MemoryStatistics> memory() const override { return memoryAnswer; }
    std::optional<int32_t> pressureLevel() const override { return pressureAnswer; }
    std::optional<LoadAverages> loadAverages() const override { return loadAnswer; }
    std::optional<CPUTicks> cpuTicks() const override { return ticksAnswer; }
};

}  // namespace quarn
