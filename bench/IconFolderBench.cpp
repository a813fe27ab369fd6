// The look at the icon folders that tells the app's icons that a theme or
// an icon was installed: one status read of each folder holding themes, of
// each searched theme's own folder in it and of each pixmaps folder, made
// at most every 5 seconds while icons are drawn, on the icons' thread.
// Over this user's folders (IconSearch::current()).
#include <benchmark/benchmark.h>

#include "app/ui/icons/AppIconLoader.h"
#include "BenchApplication.h"
#include "BenchRuns.h"

namespace quarn {
namespace {

void BM_IconFolderStamps(benchmark::State& state) {
    bench::ensureApplication();
    const IconThemes themes = IconThemes::read(IconSearch::current());
    std::size_t folders = 0;
    for (auto _ : state) {
        const auto stamps = themes.folderStamps();
        folders = stamps.size();
        benchmark::DoNotOptimize(stamps.data());
    }
    state.counters["folders"] = static_cast<double>(folders);
    state.counters["themes"] = static_cast<double>(themes.names().size());
}
BENCHMARK(BM_IconFolderStamps)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));

}  // namespace
}  // namespace quarn
