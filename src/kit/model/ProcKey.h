#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quarn {

// The identity of one process instance: PIDs are reused, so the PID
// together with its start second.
struct ProcKey {
    int32_t pid = 0;        // process ID
    int64_t startedAt = 0;  // the kernel's start time, whole Unix seconds

    friend bool operator==(const ProcKey&, const ProcKey&) = default;
};

// Mixes a value into a running hash (boost's recipe, 64-bit constant).
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

}  // namespace quarn

template <>
struct std::hash<quarn::ProcKey> {
    std::size_t operator()(const quarn::ProcKey& key) const noexcept {
        std::size_t seed = std::hash<int32_t>{}(key.pid);
        quarn::hashCombine(seed, std::hash<int64_t>{}(key.startedAt));
        return seed;
    }
};
