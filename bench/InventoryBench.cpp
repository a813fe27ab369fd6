// The installed-app index and the daily software inventory read this
// machine's folders: the index is built at the first sample and again when
// an application folder changes, the inventory once a day in the collector.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kit/attribution/DesktopAppIndex.h"
#include "kit/snapshot/DpkgDatabase.h"
#include "kit/snapshot/SandboxedApps.h"
#include "kit/snapshot/SoftwareSnapshotter.h"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

void BM_DesktopAppIndexThisMachine(benchmark::State& state) {
    const Folders folders = Folders::fromEnvironment();
    std::size_t apps = 0;
    for (auto _ : state) {
        const auto index = DesktopAppIndex::scan(folders);
        apps = index.apps().size();
        benchmark::DoNotOptimize(apps);
    }
    state.counters["apps"] = static_cast<double>(apps);
}
BENCHMARK(BM_DesktopAppIndexThisMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

// A desktop's worth of entries (a full GNOME or KDE install has a few hundred).
void BM_DesktopAppIndexEntries(benchmark::State& state) {
    const fs::path base = fs::temp_directory_path() / ("quarn-bench-entries-" + std::to_string(::getpid()));
    const Folders folders = Folders::under(base);
    const fs::path entries = folders.root / "usr" / "share" / "applications";
    const fs::path bin = folders.root / "usr" / "bin";
    fs::create_directories(entries);
    fs::create_directories(bin);
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = "app" + std::to_string(i);
        std::ofstream(bin / name) << "#!/bin/sh\n";
        fs::permissions(bin / name, fs::perms::owner_all);
        std::ofstream(entries / ("org.example." + name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=App " << i << "\nName[zh_CN]=应用 " << i
            << "\nComment=Does things\nExec=" << name << " --new-window %U\nIcon=" << name
            << "\nCategories=Utility;\nMimeType=text/plain;\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(DesktopAppIndex::scan(folders).apps().size());
    fs::remove_all(base);
}
BENCHMARK(BM_DesktopAppIndexEntries)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// Folders filled up to what one rebuild reads: 5,000 entries of some 3 KiB
// of tiny lines each, the most costly layout per byte.
void BM_DesktopAppIndexAtItsBounds(benchmark::State& state) {
    const fs::path base = fs::temp_directory_path() / ("quarn-bench-bounds-" + std::to_string(::getpid()));
    const Folders folders = Folders::under(base);
    const fs::path entries = folders.applicationSupport / "applications";
    fs::create_directories(entries);
    const std::size_t perEntry = DesktopAppIndex::maxEntryBytes / DesktopAppIndex::maxEntries;
    for (std::size_t i = 0; i < DesktopAppIndex::maxEntries; ++i) {
        std::string text = "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\nExec=/usr/bin/true\n";
        for (int k = 0; text.size() + 12 < perEntry; ++k) text += "K" + std::to_string(k) + "=v\n";
        std::ofstream(entries / ("app" + std::to_string(i) + ".desktop")) << text;
    }
    std::size_t apps = 0;
    for (auto _ : state) {
        apps = DesktopAppIndex::scan(folders).apps().size();
        benchmark::DoNotOptimize(apps);
    }
    state.counters["apps"] = static_cast<double>(apps);
    fs::remove_all(base);
}
BENCHMARK(BM_DesktopAppIndexAtItsBounds)->Unit(benchmark::kMillisecond)->UseRealTime();

// A package status file of 200,000 minimal stanzas (some 15 MB): the
// inventory keeps the first 20,000.
void BM_SoftwareInventoryOversizedStatus(benchmark::State& state) {
    const fs::path base = fs::temp_directory_path() / ("quarn-bench-status-" + std::to_string(::getpid()));
    const Folders folders = Folders::under(base);
    fs::create_directories(folders.dpkgDatabase());
    {
        std::ofstream status(folders.dpkgDatabase() / "status");
        for (int i = 0; i < 200'000; ++i) {
            status << "Package: p" << i << "\nStatus: install ok installed\nArchitecture: amd64\nVersion: 1.0." << i
                   << "\n\n";
        }
    }
    const SoftwareSnapshotter snapshotter(folders);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = snapshotter.scan().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    fs::remove_all(base);
}
BENCHMARK(BM_SoftwareInventoryOversizedStatus)->Unit(benchmark::kMillisecond)->UseRealTime();

// A metainfo file of the largest size read that repeats "<release " and
// closes the tag only at its end.
void BM_MetainfoRepeatedReleaseTags(benchmark::State& state) {
    std::string xml;
    while (xml.size() + 10 < SandboxedApps::maxMetadataBytes) xml += "<release ";
    xml += ">";
    for (auto _ : state) benchmark::DoNotOptimize(SandboxedApps::metainfoVersion(xml));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_MetainfoRepeatedReleaseTags)->Unit(benchmark::kMillisecond);

void BM_SoftwareInventoryThisMachine(benchmark::State& state) {
    const SoftwareSnapshotter snapshotter(Folders::fromEnvironment());
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = snapshotter.scan().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SoftwareInventoryThisMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The owner of one file: at worst every file list is read.
void BM_DpkgOwnerThisMachine(benchmark::State& state) {
    const DpkgDatabase database(Folders::fromEnvironment());
    for (auto _ : state) benchmark::DoNotOptimize(database.owners({"/nonexistent/file"}).size());
}
BENCHMARK(BM_DpkgOwnerThisMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
