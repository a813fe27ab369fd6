// Attribution runs on every live sample (every 2 s in the app) over every
// process, so a warm first pass must cost lookups only.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <unordered_map>

#include "kit/attribution/AttributionEngine.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

constexpr uint32_t ownUID = 501;
constexpr int64_t MiB = 1024 * 1024;

// Info.plist files held in memory, keyed by path.
class MemoryPlistReader final : public PlistReader {
public:
    std::optional<PlistValue> read(const fs::path& file) const override {
        const auto it = files.find(file.string());
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::unordered_map<std::string, PlistValue> files;
};

PlistValue infoPlist(const std::string& id, const std::string& name) {
    return PlistValue::dictionary({{"CFBundleIdentifier", PlistValue::string(id)},
                                   {"CFBundleName", PlistValue::string(name)}});
}

ProcessSample makeSample(int32_t pid, int32_t ppid, uint32_t uid, std::string name, std::optional<std::string> path) {
    ProcessSample s;
    s.key = ProcKey{pid, 1'700'000'000};
    s.ppid = ppid;
    s.uid = uid;
    s.name = std::move(name);
    s.path = std::move(path);
    s.footprint = 40 * MiB;
    return s;
}

// `count` processes: 40 apps, each with a chain of helpers below it (some
// deeper than the ancestor walk reaches), launchd jobs and system processes.
std::vector<ProcessSample> syntheticSamples(int count, MemoryPlistReader& plists, std::string& launchctlOutput) {
    constexpr int apps = 40;
    constexpr int chain = 16;
    std::vector<ProcessSample> samples;
    int32_t pid = 100;
    for (int app = 0; app < apps && static_cast<int>(samples.size()) < count; ++app) {
        const std::string bundle = "/Applications/App" + std::to_string(app) + ".app";
        plists.files[bundle + "/Contents/Info.plist"] = infoPlist("com.example.app" + std::to_string(app), "App");
        samples.push_back(makeSample(pid, 1, ownUID, "App", bundle + "/Contents/MacOS/App"));
        int32_t parent = pid++;
        for (int depth = 0; depth < chain && static_cast<int>(samples.size()) < count; ++depth) {
            samples.push_back(makeSample(pid, parent, ownUID, "node", "/usr/local/bin/node"));
            parent = pid++;
        }
    }
    while (static_cast<int>(samples.size()) < count) {
        const bool job = samples.size() % 3 == 0;
        if (job) launchctlOutput += std::to_string(pid) + "\t0\tcom.example.job" + std::to_string(pid) + "\n";
        samples.push_back(makeSample(pid, 1, job ? ownUID : 0, "daemon", "/usr/libexec/daemon"));
        ++pid;
    }
    return samples;
}

// The fakes an engine runs on here; the file system is real only where a
// benchmark builds a tree.
struct FakeMachine {
    FakeCommandRunner runner;
    FakeClock clock;
    FakeProcessSource processes;
    FakeIdentity identity{ownUID, ownUID, 1};

    AttributionEngine::Sources sources(Folders folders, const PlistReader& plists) {
        AttributionEngine::Sources s;
        s.folders = std::move(folders);
        s.plists = &plists;
        s.runner = &runner;
        s.processes = &processes;
        s.clock = &clock;
        s.identity = &identity;
        s.systemUsers = SystemUsers{499};
        return s;
    }
};

void BM_Enrich(benchmark::State& state) {
    MemoryPlistReader plists;
    std::string launchctlOutput = "PID\tStatus\tLabel\n";
    const auto samples = syntheticSamples(static_cast<int>(state.range(0)), plists, launchctlOutput);
    FakeMachine machine;
    machine.runner.setHandler([&](const CommandRequest&) { return FakeCommandRunner::exited(0, launchctlOutput); });
    AttributionEngine engine(machine.sources(Folders::under("/nonexistent/quarn-bench"), plists));
    engine.enrich(samples);  // cold: loads the launchd tables and every bundle
    for (auto _ : state) benchmark::DoNotOptimize(engine.enrich(samples));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Enrich)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A temporary tree of installed apps, removed at the end of the benchmark.
struct InstalledApps {
    explicit InstalledApps(int count) {
        for (int i = 0; i < count; ++i) {
            const fs::path bundle = folders.applications() / ("App" + std::to_string(i) + ".app");
            fs::create_directories(bundle / "Contents");
            std::ofstream(bundle / "Contents" / "Info.plist")
                << plist::toXML(infoPlist("com.example.app" + std::to_string(i), "App" + std::to_string(i)));
        }
    }
    ~InstalledApps() {
        std::error_code error;
        fs::remove_all(base, error);
    }
    const fs::path base = fs::temp_directory_path() / ("quarn-bench-" + std::to_string(::getpid()));
    const Folders folders = Folders::under(base);
};

// 60 large processes of this user with 400 open files each: a third hold a
// group-container file near the end, a third a virtual disk, a third nothing.
void BM_DeepEnrich(benchmark::State& state) {
    InstalledApps installed(30);
    FakeMachine machine;
    std::vector<EnrichedProcess> enriched;
    for (int32_t pid = 1000; pid < 1060; ++pid) {
        FakeProcess process;
        process.entry = ProcessEntry{pid, 1, ownUID, "worker", 1'700'000'000, 3};
        for (int file = 0; file < 399; ++file) process.openFiles.push_back("/usr/lib/lib" + std::to_string(file) + ".so");
        if (pid % 3 == 0) {
            process.openFiles.push_back("/home/ann/Library/Group Containers/ABCDE12345.com.example.app" +
                                        std::to_string(pid % 30) + "/db.sqlite");
        } else if (pid % 3 == 1) {
            process.openFiles.push_back("/home/ann/vms/disk.qcow2");
        }
        machine.processes.add(process);
        auto s = makeSample(pid, 1, ownUID, "worker", "/usr/bin/worker");
        s.footprint = 1024 * MiB;
        enriched.push_back(EnrichedProcess{s, Attribution::unknown()});
    }
    AttributionEngine engine(machine.sources(installed.folders, PlistReader::system()));
    engine.deepEnrich(enriched, AttributionEngine::deepMinimumMemory);  // builds the installed-app index
    for (auto _ : state) {
        machine.clock.advance(AttributionEngine::deepMissBackoffSeconds);  // every miss is due again
        benchmark::DoNotOptimize(engine.deepEnrich(enriched, AttributionEngine::deepMinimumMemory));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(enriched.size()));
}
BENCHMARK(BM_DeepEnrich)->Unit(benchmark::kMicrosecond);

}  // namespace
