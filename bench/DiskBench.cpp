// The disk scan walks every file of the user's data folders (the Library
// folders of an app-bundle layout, the XDG folders and the Flatpak and snap
// data of a Linux home), so it must cost no more than the system's own `du`
// over the same tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchCache.h"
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

// The fixture in this user's cache, generated once and reused by later runs.
const fs::path& fixture() {
    static const fs::path base = [] {
        const fs::path path = bench::cacheFolder("disk-v1");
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

// A Linux home of 100,000 files: an installed app's cache, settings, data and
// state, a Flatpak's and a snap's sandboxed data (with their dot-folders),
// the thumbnail cache and a large leftover cache.
constexpr Area homeAreas[] = {
    {".cache/demoapp/http", 500},
    {".config/demoapp/profiles", 100},
    {".local/share/demoapp/store", 600},
    {".local/state/demoapp/logs", 50},
    {".var/app/org.example.Paint/cache/tiles", 300},
    {"snap/fx/common/.mozilla/profile", 150},
    {".cache/orphanthing/blobs", 200},
    {".cache/thumbnails/normal", 100},
};

const fs::path& linuxHome() {
    static const fs::path base = [] {
        const fs::path path = bench::cacheFolder("disk-home-v1");
        if (fs::exists(path / completeMarker)) return path;
        fs::remove_all(path);
        const Folders folders = Folders::under(path);
        const fs::path program = folders.root / "usr" / "bin" / "demoapp";
        fs::create_directories(program.parent_path());
        writeFile(program, 1 << 20);
        fs::permissions(program, fs::perms::owner_all);
        fs::create_directories(folders.applicationSupport / "applications");
        std::ofstream(folders.applicationSupport / "applications" / "demoapp.desktop")
            << "[Desktop Entry]\nType=Application\nName=Demo App\nExec=demoapp\n";
        int folderIndex = 0;
        for (const auto& area : homeAreas) {
            for (int i = 0; i < area.folders; ++i, ++folderIndex) {
                writeFolder(folders.home / area.relative / ("d" + std::to_string(i)), folderIndex);
            }
        }
        writeFile(path / completeMarker, 0);
        return path;
    }();
    return base;
}

// `du -s -B1` of the folders the scan walks, in bytes; -1 when du fails.
int64_t duBytes(const Folders& folders) {
    std::vector<std::string> arguments{"-s", "-B1"};
    for (const fs::path& folder : {folders.cache, folders.config, folders.applicationSupport, folders.state,
                                   folders.home / ".var", folders.snapUserData()}) {
        arguments.push_back(folder.string());
    }
    const auto result = CommandRunner::system().run(CommandRequest{"/usr/bin/du", arguments, std::nullopt});
    if (!result.succeeded()) return -1;
    int64_t total = 0;
    size_t position = 0;
    while (position < result.output.size()) {
        const size_t end = result.output.find('\n', position);
        total += std::stoll(result.output.substr(position, end - position));
        if (end == std::string::npos) break;
        position = end + 1;
    }
    return total;
}

// The scan of the Linux home against `du -s` of the same folders in the same
// run, on the same (warm) file-system cache: `du_ms` is one du run, `ratio`
// the scan's time over du's, and the sizes each reports.
void BM_DiskScanLinuxHomeAgainstDu(benchmark::State& state) {
    const Folders folders = Folders::under(linuxHome());
    const DiskScanner scanner(folders);
    const DiskScanner::Options options(false, 0);
    int64_t scanned = 0;
    const auto scansStarted = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto usage = scanner.scan(options, nullptr);
        scanned = 0;
        for (const auto& app : usage) scanned += app.total();
        benchmark::DoNotOptimize(scanned);
    }
    const double scanMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scansStarted).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const auto started = std::chrono::steady_clock::now();
    const int64_t du = duBytes(folders);
    const double duMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (du < 0) {
        state.SkipWithError("du -s failed");
        return;
    }
    state.counters["du_ms"] = duMilliseconds;
    state.counters["ratio"] = scanMilliseconds / duMilliseconds;
    state.counters["scan_MiB"] = static_cast<double>(scanned) / (1 << 20);
    state.counters["du_MiB"] = static_cast<double>(du) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_DiskScanLinuxHomeAgainstDu)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
