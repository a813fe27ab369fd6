/*
 * Times the two analysis passes over a synthetic live sample: grouping by the Aggregator and the
 * SuspiciousFinder's scan. liveSample builds the input both use. BM_Suspicious then plants trouble
 * in some processes and gives the node processes readable arguments through a FakeProcessSource.
 * It also serves a fixed launchctl table through a FakeCommandRunner, so the AttributionEngine and
 * the finder run without asking the machine. All setup happens before the timed loop, so only
 * groups() or find() is measured.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/analysis/Aggregator.h"
#include "kit/analysis/SuspiciousFinder.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"

namespace {

using quarn::Attribution;
using quarn::EnrichedProcess;

// One live sample: `count` processes spread over about count / 5 owners,
// a quarter of them system processes, memory read both ways. The first
// process of each owner is started by launchd, the others are its children.
std::vector<EnrichedProcess> liveSample(int count) {
    std::vector<EnrichedProcess> sample;
    sample.reserve(static_cast<size_t>(count));
    // At least one owner, so a count below 5 still gives a valid divisor for i % owners; with 1000
    // processes there are 200 owners, and owners 0, 4, 8 and so on (50 in all) are system ones.
    const int owners = std::max(1, count / 5);
    for (int i = 0; i < count; ++i) {
        EnrichedProcess process;
        const int owner = i % owners;
        const bool system = owner % 4 == 0;
        process.sample.key = {1000 + i, 1'700'000'000 + i};
        // The first `owners` processes get parent 1. Every later one names 1000 + owner as its
        // parent, which is the pid given to process i = owner, so each owner forms a two-level
        // family; with 200 owners, process 205 (owner 5) has parent 1005.
        process.sample.ppid = i < owners ? 1 : 1000 + owner;
        process.sample.uid = system ? 0 : 501;
        process.sample.name = "process-" + std::to_string(owner) + "-helper";
        process.sample.path = (system ? "/System/Library/CoreServices/" : "/Applications/App" + std::to_string(owner) +
                                                                               ".app/Contents/MacOS/") +
                              process.sample.name;
        process.sample.cpuPercent = (i % 7) * 0.5;
        process.sample.state = 3;
        // Every third process reports resident size through ps and the rest a footprint, each a
        // whole number of 4 MiB steps: 4 to 200 MiB and 4 to 360 MiB.
        if (i % 3 == 0) {
            process.sample.rss = (i % 50 + 1) * 4'194'304LL;
            process.sample.source = quarn::MetricSource::psRSS;
        } else {
            process.sample.footprint = (i % 90 + 1) * 4'194'304LL;
            process.sample.source = quarn::MetricSource::footprint;
        }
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
    // Built once outside the loop, so only groups() is timed.
    const auto sample = liveSample(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quarn::Aggregator::groups(sample));
}
BENCHMARK(BM_Groups)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The finder runs on the live sample at most every 30 seconds.
void BM_Suspicious(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto sample = liveSample(count);
    // Two days (2 × 86,400 s) past the base second that the samples' keys count up from.
    const double now = 1'700'000'000 + 2 * 86'400;
    // With 1000 processes this marks 20 unknown, 11 hogs, 9 zombies and 5 processes named node (i
    // = 7, 207, …, 807).
    for (size_t i = 0; i < sample.size(); ++i) {
        auto& process = sample[i];
        if (i % 50 == 0) process.attribution.kind = Attribution::Kind::unknown;  // duplicates, leftovers
        if (i % 97 == 0) process.sample.footprint = 2'000'000'000;  // hogs
        if (i % 113 == 0) process.sample.state = 5;                 // zombies
        if (i % 200 == 7) process.sample.name = "node";             // idle dev servers
    }
    quarn::FakeProcessSource source;
    for (const auto& process : sample) {
        // Only the node processes get a readable working folder and arguments; the source holds
        // nothing for the others.
        if (process.sample.name != "node") continue;
        quarn::FakeProcess readable;
        readable.entry.pid = process.pid();
        readable.cwd = "/Users/me/site";
        readable.arguments = {"node", "server.js", "--port", "3000"};
        source.add(readable);
    }
    // Every third process runs a launchd job.
    std::string launchctlOutput = "PID\tStatus\tLabel\n";
    // These are the pids of the sample's processes 1000 + i with i divisible by 3, which gives 334
    // lines for 1000 processes.
    for (int pid = 1000; pid < 1000 + count; pid += 3) {
        launchctlOutput += std::to_string(pid) + "\t0\tcom.example.job" + std::to_string(pid) + "\n";
    }
    // Every command gets the same table. The lambda holds launchctlOutput by reference, and that
    // string lives in this scope as long as the runner and the engine.
    quarn::FakeCommandRunner runner(
        [&](const quarn::CommandRequest&) { return quarn::FakeCommandRunner::exited(0, launchctlOutput); });
    const quarn::FakeIdentity identity(501, 501, 4242);
    quarn::AttributionEngine::Sources sources;
    sources.folders = quarn::Folders::under("/nonexistent/quarn-bench");
    sources.runner = &runner;
    sources.processes = &source;
    sources.identity = &identity;
    sources.systemUsers = quarn::SystemUsers{499};
    quarn::AttributionEngine engine(sources);
    // Loads the launchd table before the loop, so the timed finds do not pay for it.
    engine.launchd().refresh(1);
    const quarn::SuspiciousFinder finder(engine, source, identity);
    size_t findings = 0;
    for (auto _ : state) {
        auto found = finder.find(sample, now);
        findings = found.size();
        benchmark::DoNotOptimize(found);
    }
    // Reports the size of the last iteration's result; every iteration runs find on the same
    // input.
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_Suspicious)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
