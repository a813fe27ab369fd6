#include <benchmark/benchmark.h>

#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace {

// Byte texts are made for every roster row on every refresh.
void BM_FmtBytes(benchmark::State& state) {
    int64_t value = 123456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quarn::Fmt::bytes(value));
        value += 4097;
    }
}
BENCHMARK(BM_FmtBytes);

void BM_FormatLookup(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(quarn::T("%@, down %@ over the last %@ (the system is reclaiming)", "1 GB", "2 GB", "6 hr"));
    }
}
BENCHMARK(BM_FormatLookup);

}  // namespace
