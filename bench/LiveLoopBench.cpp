// One iteration of the app's live loop over this machine's process table:
// sample, attribute, group, verdict, publish. The loop pauses 2 s after
// each iteration, so the figure that matters is the CPU one iteration
// costs as a share of one core over those 2 s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "../tests/testlib/ChildProcess.h"
#include "app/model/AppModel.h"
#include "app/model/LiveSampler.h"
#include "app/model/LiveState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "platform/Clock.h"
#include "platform/ProcessSource.h"
#include "BenchRuns.h"
#include "BenchApplication.h"

namespace quarn {
namespace {

// Reports the process CPU per iteration as a share of one core at the
// 2-second cadence, measured and scaled to 500 processes.
void reportCadenceShare(benchmark::State& state, uint64_t cpuNanos, int64_t processes) {
    const double perIteration = static_cast<double>(cpuNanos) / static_cast<double>(state.iterations());
    const double share = perIteration / (AppModel::livePauseSeconds * 1e9) * 100.0;
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["core_pct_at_2s"] = share;
    if (processes > 0) state.counters["core_pct_at_2s_500procs"] = share * 500.0 / static_cast<double>(processes);
}

// The whole iteration through the model: the sample on the (manual) live
// executor, then the publication of groups, processes by PID, machine,
// verdict and timings on this thread. With an argument, idle children
// ("sleep") top the process table up to that many processes first.
void BM_LiveLoopIteration(benchmark::State& state) {
    bench::ensureApplication();
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    if (state.range(0) > 0) {
        std::vector<ProcessEntry> table;
        ProcessSource::system().processTable(table);
        for (auto n = static_cast<int64_t>(table.size()); n < state.range(0); ++n) {
            children.push_back(std::make_unique<test::ChildProcess>(std::vector<std::string>{"sleep", "600"}));
        }
    }
    FakeModelServices fakes;
    ModelServices services = fakes.services();
    services.makeLiveSampler = [] { return std::make_unique<LiveSampler>(); };
    AppModel model(std::move(services));
    model.live().refreshLive(false);  // the first sample: cold caches and the deep pass
    fakes.settle();

    const uint64_t cpuBefore = Clock::system().processCPUNanoseconds();
    for (auto _ : state) {
        model.live().refreshLive(false);
        fakes.settle();
        benchmark::DoNotOptimize(model.live().verdict());
    }
    const uint64_t cpuAfter = Clock::system().processCPUNanoseconds();
    reportCadenceShare(state, cpuAfter - cpuBefore, model.live().processCount());
}
BENCHMARK(BM_LiveLoopIteration)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(quarn::bench::minTime(3.0));

// The sampler alone (no model), to tell sampling from publication.
void BM_LiveSamplerSample(benchmark::State& state) {
    LiveSampler sampler;
    sampler.sample(false);
    int64_t processes = 0;
    const uint64_t cpuBefore = Clock::system().processCPUNanoseconds();
    for (auto _ : state) {
        const LiveOutput output = sampler.sample(false);
        processes = output.processCount;
        benchmark::DoNotOptimize(output.groups.data());
    }
    const uint64_t cpuAfter = Clock::system().processCPUNanoseconds();
    reportCadenceShare(state, cpuAfter - cpuBefore, processes);
}
BENCHMARK(BM_LiveSamplerSample)->Unit(benchmark::kMillisecond)->MinTime(quarn::bench::minTime(3.0));

}  // namespace
}  // namespace quarn
