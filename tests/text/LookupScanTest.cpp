// Every text literal that the code hands to the lookup must be a key of the
// Chinese table; a key with a typo would silently stay English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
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

TEST(LookupScanTest, EveryLiteralPassedToTheLookupIsAKey) {
    const fs::path root = sourceRoot();
    ASSERT_TRUE(fs::is_directory(root / "src")) << "no sources at " << (root / "src");

    std::unordered_set<std::string_view> keys;
    for (const auto& row : chineseTranslations()) keys.insert(row.first);

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".hpp")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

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

}  // namespace
}  // namespace quarn::test
