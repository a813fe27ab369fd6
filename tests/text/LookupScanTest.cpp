// Every text literal that the code hands to the lookup must be a key of the
// Chinese table; a key with a typo would silently stay English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "LookupScanner.h"
#include "kit/text/ChineseTable.h"

namespace quarn::test {

// Line breaks and quotes shown as they are written in the source.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out.push_back(c);
    }
    return out;
}

void PrintTo(const LookupLiteral& literal, std::ostream* out) {
    *out << literal.line << ": \"" << escaped(literal.text) << '"';
}

namespace {

namespace fs = std::filesystem;

struct ScanCase {
    const char* name;
    std::string_view source;
    std::vector<LookupLiteral> expected;
};

TEST(LookupScannerTest, FindsLiteralArgumentsOfLookups) {
    const std::vector<ScanCase> cases = {
        {"each lookup form", "T(\"Quit\");\nL10n::t(\"Save\");\nquarn::L10n::tf(\"%d rows\", n);",
         {{1, "Quit"}, {2, "Save"}, {3, "%d rows"}}},
        {"comments are not code", "// T(\"Nope\")\n/* T(\"No\")\n*/ T(\"Yes\")", {{3, "Yes"}}},
        {"escapes and joined literals", "x = T(\"a\\n\" \"b \\\"q\\\" \\u2014\", 1);",
         {{1, "a\nb \"q\" \xE2\x80\x94"}}},
        {"argument on the next line", "T(\n    \"Stop\",\n    n);", {{1, "Stop"}}},
        {"not lookups", "x.T(\"a\"); p->T(\"b\"); FT(\"c\"); T(name); L10n::t(key); other::t(\"d\");", {}},
        {"digit separators and characters", "int n = 1'000'000; char c = '\"'; T(\"after\");", {{1, "after"}}},
        {"raw literal", "T(R\"(a \"b\")\");", {{1, "a \"b\""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookupLiterals(c.source), c.expected) << c.name;
    }
}

fs::path sourceRoot() { return fs::path(QUARN_FIXTURES_DIR).parent_path().parent_path(); }

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The C++ sources under src/, in name order.
std::vector<fs::path> sourceFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".hpp")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether `word` stands in `text` as a word of its own ("Mac" in "Mac mini",
// not in "Machine"; "Dock" alone, not in "Docker").
bool hasWord(std::string_view text, std::string_view word) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && isLetter(text[at - 1]);
        const bool after = at + word.size() < text.size() && isLetter(text[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

TEST(LookupScanTest, EveryLiteralPassedToTheLookupIsAKey) {
    const fs::path root = sourceRoot();
    ASSERT_TRUE(fs::is_directory(root / "src")) << "no sources at " << (root / "src");

    std::unordered_set<std::string_view> keys;
    for (const auto& row : chineseTranslations()) keys.insert(row.first);

    const std::vector<fs::path> files = sourceFiles(root);

    size_t literals = 0;
    for (const auto& file : files) {
        for (const auto& literal : lookupLiterals(contents(file))) {
            ++literals;
            if (keys.count(literal.text) == 0) {
                ADD_FAILURE() << fs::relative(file, root).string() << ":" << literal.line << ": \"" << escaped(literal.text)
                              << "\" is not a key of the Chinese table";
            }
        }
    }
    // The formatters alone look up more than this; fewer means the scan went blind.
    EXPECT_GE(literals, 10u);
}

// Quarn runs on Linux: the texts it shows, in either language, send the user
// to no other system's menu bar, Dock, Finder, settings panes, compositor or
// shortcuts, explain no other system's measurements, and name no other
// system's things (login items, app bundles, its event-tap list,
// its Low Power Mode).
TEST(LookupScanTest, ShownTextsNameNoOtherSystem) {
    const std::vector<std::string_view> words = {
        "macOS", "Mac", "Dock", "Finder", "WindowServer", "System Settings", "Full Disk Access", "menu bar",
        "Menu bar", "LaunchAgent", "LaunchAgents", "phys_footprint", "Activity Monitor", "TCC", "\u2318",
        "Login items and daemons", "Login item", "App bundle", "An ACTIVE tap is in the input path", "Low Power Mode",
        "访达", "程序坞", "菜单栏", "系统设置", "完全磁盘访问", "活动监视器", "登录项和守护进程", "登录项", "低电量模式",
        "主动（ACTIVE）监听器位于输入路径上"};
    std::unordered_map<std::string_view, std::string_view> chinese;
    for (const auto& [key, text] : chineseTranslations()) chinese.emplace(key, text);

    const fs::path root = sourceRoot();
    for (const auto& file : sourceFiles(root)) {
        for (const auto& literal : lookupLiterals(contents(file))) {
            const auto translated = chinese.find(literal.text);
            for (const std::string_view text :
                 {std::string_view(literal.text), translated == chinese.end() ? std::string_view() : translated->second}) {
                for (const std::string_view word : words) {
                    EXPECT_FALSE(hasWord(text, word)) << fs::relative(file, root).string() << ":" << literal.line
                                                      << ": \"" << escaped(text) << "\" names " << word;
                }
            }
        }
    }
    EXPECT_TRUE(hasWord("How macOS memory adds up", "macOS"));
    EXPECT_TRUE(hasWord("every process on your Mac: its owner", "Mac"));
    EXPECT_FALSE(hasWord("Machine-wide figures", "Mac"));
    EXPECT_FALSE(hasWord("Docker Desktop VM", "Dock"));
    EXPECT_TRUE(hasWord("在访达中显示", "访达"));
    EXPECT_TRUE(hasWord("App bundle: Editor", "App bundle"));
    EXPECT_FALSE(hasWord("App bundles", "App bundle"));
}

}  // namespace
}  // namespace quarn::test
