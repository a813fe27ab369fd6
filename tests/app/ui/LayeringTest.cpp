// The views' include arrows run one way: the shell builds pages and the
// status-area item; pages and the tray stand on the shared components; the
// components, icons and the desktop and update services stand on nothing
// above them; presenters and the model know no view. An include against that direction fails here, naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The sources, found from the fixtures folder the build names.
fs::path sourceRoot() { return fs::path(QUARN_FIXTURES_DIR).parent_path().parent_path() / "src"; }

bool isSource(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

// Files directly in `folder` or, with `recursive`, anywhere below it.
std::vector<fs::path> sourcesIn(const fs::path& folder, bool recursive) {
    std::vector<fs::path> out;
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && isSource(entry.path())) out.push_back(entry.path());
        }
    } else {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && isSource(entry.path())) out.push_back(entry.path());
        }
    }
    return out;
}

// "file:line: text" for every include of a header below one of `forbidden`.
std::vector<std::string> includesOf(const std::vector<fs::path>& files, const std::vector<std::string>& forbidden) {
    std::vector<std::string> found;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.rfind("#include \"", 0) != 0) continue;
            for (const auto& folder : forbidden) {
                if (line.find("\"" + folder) != std::string::npos) {
                    found.push_back(file.string() + ":" + std::to_string(number) + ": " + line);
                }
            }
        }
    }
    return found;
}

TEST(LayeringTest, IncludesRunFromTheShellDownToTheComponents) {
    const fs::path ui = sourceRoot() / "app" / "ui";
    ASSERT_TRUE(fs::is_directory(ui / "shell")) << ui;
    struct Layer {
        std::vector<fs::path> files;
        std::vector<std::string> forbidden;
    };
    const std::vector<Layer> layers = {
        {sourcesIn(ui / "pages", true), {"app/ui/shell/", "app/ui/menubar/"}},
        {sourcesIn(ui / "menubar", true), {"app/ui/shell/", "app/ui/pages/"}},
        {sourcesIn(ui / "components", true), {"app/ui/shell/", "app/ui/menubar/", "app/ui/pages/"}},
        {sourcesIn(ui / "icons", true), {"app/ui/shell/", "app/ui/menubar/", "app/ui/pages/"}},
        {sourcesIn(ui, false), {"app/ui/shell/", "app/ui/menubar/", "app/ui/pages/"}},
        {sourcesIn(sourceRoot() / "app" / "present", true), {"app/ui/"}},
        {sourcesIn(sourceRoot() / "app" / "model", true), {"app/ui/", "app/present/"}},
    };
    for (const auto& layer : layers) {
        EXPECT_FALSE(layer.files.empty());
        std::string wrong;
        for (const auto& line : includesOf(layer.files, layer.forbidden)) wrong += line + "\n";
        EXPECT_EQ(wrong, "");
    }
}

}  // namespace
}  // namespace quarn
