/*
 * Tests Knowledge, a fixed table of rules that gives a short summary of a process from its name,
 * bundle ID or executable path. The parameterized cases fix which rule answers when several could
 * fit. The remaining tests check the table's size, its first and last rules, and that summaries
 * follow the language set through L10n. TearDown resets the language to English because the
 * setting lives beyond a single test.
 */
#include <gtest/gtest.h>

#include <set>

#include "kit/attribution/Knowledge.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

struct FactCase {
    const char* name;
    std::string processName;
    std::optional<std::string> bundleID;
    std::optional<std::string> path;
    std::optional<std::string> pattern;  // the rule that answers; absent for no fact
};

class KnowledgeLookupTest : public testing::TestWithParam<FactCase> {
protected:
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// Finds a rule's English summary by its pattern, so the cases can name rules instead of copying
// their summaries.
std::optional<std::string_view> englishOf(const std::string& pattern) {
    for (const auto& rule : Knowledge::rules()) {
        if (rule.pattern == pattern) return rule.en;
    }
    return std::nullopt;
}

TEST_P(KnowledgeLookupTest, FindsTheRuleThatFits) {
    const auto& c = GetParam();
    // The views point into the test parameter, which outlives the lookup.
    std::optional<std::string_view> bundleID, path;
    if (c.bundleID) bundleID = *c.bundleID;
    if (c.path) path = *c.path;
    const auto fact = Knowledge::fact(c.processName, bundleID, path);
    if (!c.pattern) {
        // The streamed message is evaluated only when the expectation fails, which is exactly when
        // fact holds a value.
        EXPECT_FALSE(fact.has_value()) << fact->summary;
        return;
    }
    const auto english = englishOf(*c.pattern);
    ASSERT_TRUE(english.has_value()) << *c.pattern;
    ASSERT_TRUE(fact.has_value());
    EXPECT_EQ(fact->summary, *english);
    EXPECT_EQ(fact->source, "Rule");
}

// The cases show this order: a fitting bundle ID answers before the name, and bundle-ID rules are
// tried in table order. Among name rules, an exact match beats a prefix and a longer prefix beats
// a shorter one that comes earlier. A path component, or a prefix of one, is used when neither
// fits. Prefixes need no word boundary (nodemon fits node), case matters, and a path that ends in
// the process name itself adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, KnowledgeLookupTest,
    testing::Values(
        FactCase{"exactBeatsShorterPrefix", "SCIM_Extension", {}, {}, "SCIM_Extension"},
        FactCase{"longestPrefix", "Google Chrome Helper (Plugin)", {}, {}, "Google Chrome Helper"},
        FactCase{"exactGpu", "Google Chrome Helper (GPU)", {}, {}, "Google Chrome Helper (GPU)"},
        FactCase{"prefixMdworker", "mdworker_shared", {}, {}, "mdworker"},
        FactCase{"prefixNode", "nodemon", {}, {}, "node"},
        FactCase{"longerPrefixWinsOverTableOrder", "mds_stores_helper", {}, {}, "mds_stores"},
        FactCase{"bundleIDFirst", "Helper", "com.docker.backend.helper", {}, "com.docker.backend"},
        FactCase{"bundleIDInTableOrder", "Finder", "com.apple.CoreSimulator.x", {}, "Simulator"},
        FactCase{"bundleIDWithoutMatchFallsToName", "Dock", "com.example.nothing", {}, "Dock"},
        FactCase{"pathComponent", "python3", {}, "/Applications/Xcode.app/Contents/MacOS/Xcode-beta", "Xcode"},
        FactCase{"pathComponentPrefix", "renamed", {}, "/usr/bin/mds_stores_v2/", "mds_stores"},
        FactCase{"pathSameAsName", "python3", {}, "/usr/bin/python3", std::nullopt},
        FactCase{"unknown", "python3", {}, {}, std::nullopt},
        FactCase{"caseMatters", "finder", {}, {}, std::nullopt},
        FactCase{"emptyName", "", {}, {}, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// englishOf returns the first rule with a given pattern, which is unambiguous only while patterns
// are distinct. Requiring en and zh to differ catches an entry left untranslated.
TEST(KnowledgeTest, TheTableHasFortySixDistinctRulesInBothLanguages) {
    const auto rules = Knowledge::rules();
    ASSERT_EQ(rules.size(), 46u);
    EXPECT_EQ(rules.front().pattern, "WindowServer");
    EXPECT_EQ(rules.back().pattern, "com.apple.CoreSimulator");
    std::set<std::string_view> patterns;
    for (const auto& rule : rules) {
        patterns.insert(rule.pattern);
        EXPECT_FALSE(rule.en.empty()) << rule.pattern;
        EXPECT_FALSE(rule.zh.empty()) << rule.pattern;
        EXPECT_NE(rule.en, rule.zh) << rule.pattern;
    }
    EXPECT_EQ(patterns.size(), rules.size());
}

TEST(KnowledgeTest, ChineseSummariesFollowTheLanguage) {
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto fact = Knowledge::fact("WindowServer");
    L10n::setLanguage(AppLanguage::english, false);
    ASSERT_TRUE(fact.has_value());
    // The summary is fixed when the fact is made, so it stays Chinese after the language has
    // switched back.
    EXPECT_EQ(fact->summary, Knowledge::rules().front().zh);
    // An rfind starting at position 0 can only match at the start, so this checks that the summary
    // begins with the given text.
    EXPECT_EQ(fact->summary.rfind("显示合成器", 0), 0u);
    // The source is the translation table's word for "Rule".
    L10n::setLanguage(AppLanguage::chinese, false);
    // The language is switched again because L10n::t translates into the current language, while
    // the source was made under Chinese.
    EXPECT_EQ(fact->source, L10n::t("Rule"));
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(Knowledge::fact("WindowServer")->summary, Knowledge::rules().front().en);
}

}  // namespace
}  // namespace quarn
