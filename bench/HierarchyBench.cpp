// The process tree page's share of one live sample: bringing the tree's
// rows up to date with a sample in which a few processes changed figures,
// one ended and one started, among a machine's processes topped up with
// idle ones under launchd. Kept up from what changed (the page's way), and
// built afresh and merged into the rows (the way a search's tree is).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unordered_map>
#include <vector>

#include "app/present/hierarchy/ProcessTree.h"
#include "app/ui/pages/hierarchy/ProcessTreeModel.h"
#include "BenchApplication.h"

namespace quarn {
namespace {

EnrichedProcess process(int32_t pid, int32_t ppid, int64_t memory) {
    EnrichedProcess p;
    p.sample.key = {pid, 1'700'000'000 + pid};
    p.sample.ppid = ppid;
    p.sample.name = "process" + std::to_string(pid);
    p.sample.path = "/usr/lib/example/process" + std::to_string(pid);
    p.sample.footprint = memory;
    p.sample.source = MetricSource::footprint;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::system;
    p.attribution.key = "system";
    p.attribution.display = "System (other)";
    p.attribution.evidence = {"Runs as a system user"};
    return p;
}

// About 160 processes in a few families under launchd, then idle ones
// (same size, no CPU) up to `total`.
std::vector<AppGroup> machine(int32_t total) {
    AppGroup group;
    group.id = "system:system";
    group.processes.push_back(process(1, 0, 12 << 20));
    int32_t pid = 100;
    for (int32_t family = 0; family < 16; ++family) {
        const int32_t head = pid++;
        group.processes.push_back(process(head, 1, (40 + family) << 20));
        for (int32_t child = 0; child < 9; ++child) {
            group.processes.push_back(process(pid++, head, (child + 1) << 18));
        }
    }
    while (static_cast<int32_t>(group.processes.size()) < total) group.processes.push_back(process(pid++, 1, 112 << 10));
    return {group};
}

// The next sample: ten busy processes change their CPU, three their memory,
// one process ends and another starts.
void nextSample(std::vector<AppGroup>& groups, int64_t step) {
    auto& processes = groups.front().processes;
    for (int i = 0; i < 10; ++i) {
        processes[static_cast<std::size_t>(1 + (step * 7 + i * 13) % 160)].sample.cpuPercent = static_cast<double>((step + i) % 9);
    }
    for (int i = 0; i < 3; ++i) {
        auto& footprint = processes[static_cast<std::size_t>(1 + (step * 11 + i * 37) % 160)].sample.footprint;
        *footprint += (step % 2 == 0 ? 1 : -1) * (64 << 10);
    }
    const std::size_t ending = 17 + static_cast<std::size_t>(step % 100);
    const int32_t parent = processes[ending].sample.ppid;
    processes[ending] = process(100'000 + static_cast<int32_t>(step), parent, 300 << 10);
}

std::unordered_map<int32_t, EnrichedProcess> byPid(const std::vector<AppGroup>& groups) {
    std::unordered_map<int32_t, EnrichedProcess> map;
    for (const auto& group : groups) {
        for (const auto& p : group.processes) map.insert_or_assign(p.pid(), p);
    }
    return map;
}

void BM_ProcessTreeSample(benchmark::State& state) {
    bench::ensureApplication();
    const bool afresh = state.range(1) != 0;
    std::vector<AppGroup> groups = machine(static_cast<int32_t>(state.range(0)));
    ProcessTreeModel model;
    model.setProcesses(groups);
    int64_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nextSample(groups, ++step);
        state.ResumeTiming();
        if (afresh) {
            model.setRoots(ProcessTree::filtered(ProcessTree::roots(byPid(groups)), ""));
        } else {
            model.setProcesses(groups);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK(BM_ProcessTreeSample)
    ->ArgNames({"processes", "afresh"})
    ->Args({160, 0})
    ->Args({160, 1})
    ->Args({1160, 0})
    ->Args({1160, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn
