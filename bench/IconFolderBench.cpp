// The look at the icon folders that tells the app's icons that a theme or
// an icon was installed: one status read of each folder holding themes, of
// each searched theme's own folder in it and of each pixmaps folder, made
// at most every 5 seconds while icons are drawn, on the icons' thread.
// Over this user's folders (IconSearch::current()). Then what a change
// found there costs.
#include <benchmark/benchmark.h>

#include <QImage>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ui/icons/AppIconLoader.h"
#include "app/ui/icons/ThemedIcons.h"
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
        folders = stamps.themes.size() + stamps.roots.size() + stamps.pixmaps.size();
        benchmark::DoNotOptimize(stamps.themes.data());
    }
    state.counters["folders"] = static_cast<double>(folders);
    state.counters["themes"] = static_cast<double>(themes.names().size());
}
BENCHMARK(BM_IconFolderStamps)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));

namespace fs = std::filesystem;

// A desktop theme that inherits 200 themes of ten folders each, 20 icons
// in hicolor and 5 names found nowhere, as a temporary data folder removed
// at the end of the benchmark.
struct InheritingThemes {
    InheritingThemes() {
        const fs::path icons = base / "icons";
        std::string parents;
        for (int i = 0; i < 200; ++i) {
            const std::string name = "t" + std::to_string(i);
            parents += (i > 0 ? "," : "") + name;
            theme(icons / name, "hicolor");
        }
        theme(icons / "Top", parents);
        fs::create_directories(icons / "hicolor/48x48/apps");
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(0xff3366cc);
        for (int i = 0; i < 20; ++i) {
            const std::string name = "app" + std::to_string(i);
            image.save(QString::fromStdString((icons / "hicolor/48x48/apps" / (name + ".png")).string()), "PNG");
            names.push_back(QString::fromStdString(name));
        }
        for (int i = 0; i < 5; ++i) names.push_back(QStringLiteral("missing%1").arg(i));
    }
    ~InheritingThemes() {
        std::error_code error;
        fs::remove_all(base, error);
    }
    static void theme(const fs::path& folder, const std::string& inherits) {
        std::string directories;
        std::string groups;
        for (int size : {16, 22, 24, 32, 48, 64, 96, 128, 256, 512}) {
            const std::string sub = std::to_string(size) + "x" + std::to_string(size) + "/apps";
            fs::create_directories(folder / sub);
            directories += (directories.empty() ? "" : ",") + sub;
            groups += "[" + sub + "]\nSize=" + std::to_string(size) + "\nType=Threshold\n\n";
        }
        std::ofstream(folder / "index.theme")
            << "[Icon Theme]\nName=T\nInherits=" << inherits << "\nDirectories=" << directories << "\n\n" << groups;
    }
    const fs::path base = fs::temp_directory_path() / ("quarn-bench-icons-" + std::to_string(::getpid()));
    QStringList names;
};

// One look at the folders after a theme that the desktop's theme inherits
// was touched (a program writing there every second): every icon searched
// again by existence checks, those found in hicolor through the themes
// before it and those found nowhere through every folder, nothing decoded
// again, and the loads of those whose answer differs (none).
void BM_IconFolderTouched(benchmark::State& state) {
    bench::ensureApplication();
    InheritingThemes themes;
    ThemedIcons icons(IconSearch::under({QString::fromStdString(themes.base.string())}, QStringLiteral("Top")));
    for (const QString& name : themes.names) icons.load(name, 24);
    const fs::path touched = themes.base / "icons/t5";
    auto time = fs::last_write_time(touched);
    std::size_t altered = 0;
    for (auto _ : state) {
        time += std::chrono::seconds(1);
        fs::last_write_time(touched, time);
        const auto alter = icons.changes();
        for (const IconRequest& request : alter) benchmark::DoNotOptimize(icons.load(request.name, request.pixels));
        altered = alter.size();
    }
    state.counters["altered"] = static_cast<double>(altered);
}
BENCHMARK(BM_IconFolderTouched)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));

}  // namespace
}  // namespace quarn
