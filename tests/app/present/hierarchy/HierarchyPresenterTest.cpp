/*
 * Checks the hierarchy presenter's row for a single process: the kind icon, the subtitle, the
 * memory and CPU texts, the paused badge and the optional app icon, plus the header texts. The
 * fixture sets English before and after each test, because one test switches the process-wide
 * language to Chinese.
 */
#include <gtest/gtest.h>

#include "app/present/hierarchy/HierarchyPresenter.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

class HierarchyPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_F(HierarchyPresenterTest, KindSymbolTable) {
    struct Case {
        Attribution::Kind kind;
        KindSymbol expected;
    };
    // Each attribution kind maps to a fixed symbol name and tint; a failure prints the raw kind.
    const std::vector<Case> cases = {
        {Attribution::Kind::app, {"app", Tint::teal}},
        {Attribution::Kind::agent, {"bolt.horizontal.circle", Tint::purple}},
        {Attribution::Kind::daemon, {"gearshape.2", Tint::blue}},
        {Attribution::Kind::system, {"apple.logo", Tint::secondary}},
        {Attribution::Kind::unknown, {"questionmark.circle", Tint::orange}},
    };
    for (const Case& c : cases) EXPECT_EQ(HierarchyPresenter::kindSymbol(c.kind), c.expected) << attribution_kind::rawValue(c.kind);
}

TEST_F(HierarchyPresenterTest, RowTexts) {
    // Three processes: a running one with 3 MiB and 12.5% CPU, a stopped daemon with only a
    // resident size, and an unknown one with no memory given.
    auto running = test::process(412, "node", 3 << 20);
    running.sample.cpuPercent = 12.5;
    running.attribution.display = "Visual Studio Code";
    auto stopped = test::process(413, "sleep");
    // State 4 is the value the presenter reports as paused.
    stopped.sample.state = 4;
    stopped.sample.rss = 4096;
    stopped.attribution.kind = Attribution::Kind::daemon;
    stopped.attribution.display = "cron";
    auto unknown = test::process(414, "mystery");
    unknown.attribution.kind = Attribution::Kind::unknown;

    const auto busy = HierarchyPresenter::row(running);
    EXPECT_EQ(busy.subtitle, "pid 412 · Visual Studio Code · App");
    EXPECT_EQ(busy.memoryText, Fmt::bytes(int64_t{3} << 20));
    EXPECT_EQ(busy.cpuText, Fmt::percent(12.5));
    EXPECT_EQ(busy.cpuTint, Tint::primary);
    EXPECT_FALSE(busy.paused);

    const auto paused = HierarchyPresenter::row(stopped);
    EXPECT_TRUE(paused.paused);
    EXPECT_EQ(paused.badge, "Paused");
    EXPECT_EQ(paused.memoryText, Fmt::bytes(int64_t{4096}));  // resident size without a footprint
    // A paused process shows no CPU figure, and its tint drops to secondary.
    EXPECT_EQ(paused.cpuText, "—");
    EXPECT_EQ(paused.cpuTint, Tint::secondary);
    EXPECT_EQ(paused.icon, (KindSymbol{"gearshape.2", Tint::blue}));

    // With no memory given, the memory cell is an em dash.
    EXPECT_EQ(HierarchyPresenter::row(unknown).memoryText, "—");

    L10n::setLanguage(AppLanguage::chinese, false);
    // Only the kind label is translated; the pattern stays.
    EXPECT_EQ(HierarchyPresenter::row(running).subtitle, "pid 412 · Visual Studio Code · 应用");
    EXPECT_EQ(HierarchyPresenter::row(stopped).badge, "已暂停");
}

TEST_F(HierarchyPresenterTest, ProcessesOfAnAppWithADesktopEntryTakeItsIcon) {
    EnrichedProcess editor = test::process(10, "editor", 1);
    // Icons are looked up by kind and attribution key, joined with a colon.
    editor.attribution.key = "org.example.Editor.desktop";
    EnrichedProcess stray = editor;
    stray.attribution.kind = Attribution::Kind::unknown;
    const std::unordered_map<std::string, std::string> icons{{"app:org.example.Editor.desktop", "text-editor"},
                                                             {"unknown:org.example.Editor.desktop", "text-editor"}};
    // Only an app-kind row takes the desktop entry's icon, even though the map also holds an entry
    // under the unknown key. The kind symbol stays app.
    EXPECT_EQ(HierarchyPresenter::row(editor, icons).appIcon, "text-editor");
    EXPECT_EQ(HierarchyPresenter::row(editor, icons).icon.symbol, "app");
    EXPECT_FALSE(HierarchyPresenter::row(stray, icons).appIcon);
    EXPECT_FALSE(HierarchyPresenter::row(editor).appIcon);
}

TEST_F(HierarchyPresenterTest, HeaderCountsTheSample) {
    EXPECT_EQ(HierarchyPresenter::countText(412), "412 processes");
    EXPECT_EQ(HierarchyPresenter::title(), "Process hierarchy");
}

}  // namespace
}  // namespace quarn
