// The disk scan walks every file of the user's Library folders, so it must
// cost no more than the system's own `du` over the same tree.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/disk/DiskScanner.h"
#include "platform/CommandRunner.h"
#include "platform/PropertyList.h"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

constexpr int folderCount = 2'000;
constexpr int filesPerFolder = 50;  // 100,000 files in all
// Written last: a tree without it was interrupted and is made again.
constexpr const char* completeMarker = ".complete";

// Where the fixture's leaf folders go: an app's container, its group
// container, its cache, its Application Support folder, and a few leftovers.
struct Area {
    const char* relative;  // below the home folder
    int folders;
};
constexpr Area areas[] = {
    {"Library/Containers/com.example.app/Data/Library/Application Support/Example/Store", 700},
    {"Library/Group Containers/ABCDE12345.com.example.app/Library/Caches", 300},
    {"Library/Caches/com.example.app/fsCachedData", 500},
    {"Library/Application Support/Example/IndexedDB", 400},
    {"Library/Caches/com.gone.tool/blobs", 100},
};

void writeFile(const fs::path& file, size_t bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string content(bytes, 'x');
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Three in four files are empty (locks, markers, journals); the others hold
// 1 to 4 KiB, so the tree stays near 100 MiB on disk.
void writeFolder(const fs::path& folder, int folderIndex) {
    fs::create_directories(folder);
    for (int file = 0; file < filesPerFolder; ++file) {
        const int n = folderIndex * filesPerFolder + file;
        writeFile(folder / ("f" + std::to_string(file) + ".db"), n % 4 == 0 ? static_cast<size_t>(1 + n % 4096) : 0);
    }
}

// The fixture under /tmp, generated once and reused by later runs.
const fs::path& fixture() {
    static const fs::path base = [] {
        const fs::path path = fs::temp_directory_path() / "quarn-bench-disk-v1";
        if (fs::exists(path / completeMarker)) return path;
        fs::remove_all(path);
        const Folders folders = Folders::under(path);
        const fs::path bundle = folders.applications() / "Example.app";
        fs::create_directories(bundle / "Contents" / "MacOS");
        std::ofstream(bundle / "Contents" / "Info.plist")
            << plist::toXML(PlistValue::dictionary({{"CFBundleIdentifier", PlistValue::string("com.example.app")},
                                                    {"CFBundleName", PlistValue::string("Example")}}));
        writeFile(bundle / "Contents" / "MacOS" / "Example", 1 << 20);
        int folderIndex = 0;
        for (const auto& area : areas) {
            for (int i = 0; i < area.folders; ++i, ++folderIndex) {
                writeFolder(folders.home / area.relative / ("d" + std::to_string(i)), folderIndex);
            }
        }
        writeFile(path / completeMarker, 0);
        return path;
    }();
    return base;
}

void BM_DiskScan(benchmark::State& state) {
    const DiskScanner scanner(Folders::under(fixture()));
    const DiskScanner::Options options(false, 0);
    size_t items = 0;
    for (auto _ : state) {
        const auto usage = scanner.scan(options, nullptr);
        items = 0;
        for (const auto& app : usage) items += app.items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetItemsProcessed(state.iterations() * folderCount * filesPerFolder);
}
BENCHMARK(BM_DiskScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuBaseline(benchmark::State& state) {
    const CommandRequest request{"/usr/bin/du", {"-s", fixture().string()}, std::nullopt};
    for (auto _ : state) {
        const auto result = CommandRunner::system().run(request);
        if (!result.succeeded()) {
            state.SkipWithError("du -s failed");
            break;
        }
        benchmark::DoNotOptimize(result.output);
    }
    state.SetItemsProcessed(state.iterations() * folderCount * filesPerFolder);
}
BENCHMARK(BM_DuBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
