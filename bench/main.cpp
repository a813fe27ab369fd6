// quarn_bench: the speed figures of the library, measured with Google Benchmark.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
