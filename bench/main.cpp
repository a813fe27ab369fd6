// quarn_bench: the speed figures of the library, measured with Google Benchmark.
#include <benchmark/benchmark.h>

#include "BenchApplication.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quarn::bench::closeApplication();
    return 0;
}
