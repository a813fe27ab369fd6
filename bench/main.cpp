// quarn_bench: the speed figures of the library, measured with Google Benchmark.
#include <benchmark/benchmark.h>

#include "app/ui/icons/IconWorker.h"
#include "BenchApplication.h"

int main(int argc, char** argv) {
    // The icon benchmarks' decoder starts this program again as its worker.
    if (quarn::icon_worker::requested(argc, argv)) return quarn::icon_worker::run(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quarn::bench::closeApplication();
    return 0;
}
