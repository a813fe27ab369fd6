// How long each benchmark runs. With QUARN_BENCH_ONCE set (CI does) every
// benchmark runs one iteration: its figures mean nothing then, but one that
// crashes or throws is seen. The flag --benchmark_min_time covers the
// benchmarks that set neither of these.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace quarn::bench {

inline bool once() {
    const char* value = std::getenv("QUARN_BENCH_ONCE");
    return value && *value;
}

// `count` iterations, or one.
inline int64_t iterations(int64_t count) { return once() ? 1 : count; }

// At least `seconds` of iterations, or as little as the library allows.
inline double minTime(double seconds) { return once() ? 1e-9 : seconds; }

}  // namespace quarn::bench
