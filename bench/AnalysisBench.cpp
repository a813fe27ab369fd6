#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/analysis/Aggregator.h"

namespace {

using quarn::Attribution;
using quarn::EnrichedProcess;

// One live sample: `count` processes spread over about count / 5 owners,
// a quarter of them system processes, memory read both ways.
std::vector<EnrichedProcess> liveSample(int count) {
    std::vector<EnrichedProcess> sample;
    sample.reserve(static_cast<size_t>(count));
    const int owners = std::max(1, count / 5);
    for (int i = 0; i < count; ++i) {
        EnrichedProcess process;
        const int owner = i % owners;
        process.sample.key = {1000 + i, 1'700'000'000 + i};
        process.sample.ppid = 1;
        process.sample.uid = 501;
        process.sample.name = "process-" + std::to_string(owner) + "-helper";
        process.sample.path = "/Applications/App" + std::to_string(owner) + ".app/Contents/MacOS/" + process.sample.name;
        process.sample.cpuPercent = (i % 7) * 0.5;
        process.sample.state = 3;
        if (i % 3 == 0) {
            process.sample.rss = (i % 50 + 1) * 4'194'304LL;
            process.sample.source = quarn::MetricSource::psRSS;
        } else {
            process.sample.footprint = (i % 90 + 1) * 4'194'304LL;
            process.sample.source = quarn::MetricSource::footprint;
        }
        const bool system = owner % 4 == 0;
        process.attribution = Attribution{system ? Attribution::Kind::system : Attribution::Kind::app,
                                          system ? "system" : "com.example.app" + std::to_string(owner),
                                          "App " + std::to_string(owner),
                                          std::nullopt,
                                          {"Inside the bundle", "Signed by Example"}};
        sample.push_back(std::move(process));
    }
    return sample;
}

// Groups are built after every 2-second live sample.
void BM_Groups(benchmark::State& state) {
    const auto sample = liveSample(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quarn::Aggregator::groups(sample));
}
BENCHMARK(BM_Groups)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
