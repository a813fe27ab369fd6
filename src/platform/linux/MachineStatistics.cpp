/*
 * Answers machine-wide questions on Linux by reading a /proc file and handing its text to the pure
 * parsers. Each query reads its file again. The only shared state is the thread_local buffer, so a
 * view returned by read must be parsed before the same thread reads again. One instance, built on
 * the first call to system(), serves every caller.
 */
#include "platform/MachineStatistics.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/linux/MachineParsers.h"
#include "platform/linux/ProcFiles.h"

namespace quarn {
namespace {

class ProcMachineStatistics final : public MachineStatistics {
public:
    int64_t pageSize() const override {
        const long size = ::sysconf(_SC_PAGESIZE);
        // sysconf answers -1 when it cannot tell; 4096 then keeps parseMeminfo from dividing by
        // zero or a negative.
        return size > 0 ? static_cast<int64_t>(size) : 4096;
    }

    int64_t installedMemory() const override {
        const auto text = read("/proc/meminfo");
        return text ? proc::parseMemTotal(*text).value_or(0) : 0;
    }

    std::optional<MemoryStatistics> memory() const override {
        const auto text = read("/proc/meminfo");
        return text ? proc::parseMeminfo(*text, pageSize()) : std::nullopt;
    }

    std::optional<int32_t> pressureLevel() const override {
        const auto text = read("/proc/pressure/memory");
        return text ? proc::parsePressure(*text) : std::nullopt;
    }

    std::optional<LoadAverages> loadAverages() const override {
        double values[3] = {0, 0, 0};
        // getloadavg returns how many averages it filled, or -1; anything short of all three gives
        // no answer.
        if (::getloadavg(values, 3) != 3) return std::nullopt;
        return LoadAverages{values[0], values[1], values[2]};
    }

    std::optional<CPUTicks> cpuTicks() const override {
        const auto text = read("/proc/stat");
        return text ? proc::parseCPUTicks(*text) : std::nullopt;
    }

private:
    // The text stays valid until the next read on this thread.
    static std::optional<std::string_view> read(const char* path) {
        thread_local proc::ReadBuffer buffer;
        if (!proc::readFileAt(proc::currentFolder(), path, buffer)) return std::nullopt;
        return buffer.view();
    }
};

}  // namespace

const MachineStatistics& MachineStatistics::system() {
    // A function-local static is built once, on first use, even when threads race to call this.
    static const ProcMachineStatistics statistics;
    return statistics;
}

}  // namespace quarn
