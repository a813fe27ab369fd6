/*
 * Checks the process context menus that ProcessMenu builds for inspector, tree and suspicious
 * rows, and the stop and restart texts from ProcessConfirmation. describe() flattens each menu
 * into strings, so a whole menu is compared as one list. The fixture resets the language to
 * English before and after each test, because one test switches to Chinese and the language
 * setting is shared across tests.
 */
#include <gtest/gtest.h>

#include "app/present/ProcessConfirmation.h"
#include "app/present/ProcessMenu.h"
#include "kit/text/L10n.h"
#include "ProcessTestRecords.h"

namespace quarn {
namespace {

using test::process;

// "-" for a divider, "!" marks a disabled entry, "*" a destructive one.
std::vector<std::string> describe(const std::vector<ProcessMenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        if (e.separator) {
            lines.push_back("-");
            continue;
        }
        // The disabled mark comes before the destructive one, so a disabled destructive entry
        // reads "!*text".
        lines.push_back(std::string(e.enabled ? "" : "!") + (e.destructive ? "*" : "") + e.text);
    }
    return lines;
}

class ProcessMenuTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_F(ProcessMenuTest, EntryTable) {
    auto running = process(2, "a");
    running.sample.path = "/usr/bin/a";
    // The stopped copy differs from the running one only in sample.state, which makes the tree
    // menu offer Resume instead of Pause.
    auto stopped = running;
    stopped.sample.state = 4;
    // The process has no path and is passed as not manageable, so its tree menu has no pause,
    // restart or stop entries, and the file manager entry is disabled.
    const auto pathless = process(3, "b");
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<ProcessMenuEntry> entries;
        Lines expected;
    };
    // A suspicious row that is not manageable gets an empty menu, not one made of disabled
    // entries.
    const Case cases[] = {
        {"inspector row, always all four", ProcessMenu::inspectorRow(),
         {"Show details…", "Add note…", "-", "*Stop process", "Restart process"}},
        {"tree, manageable and running", ProcessMenu::treeRow(running, true),
         {"Show details…", "-", "Pause process", "-", "Restart process", "*Stop process", "-",
          "Show in File Manager", "Copy PID"}},
        {"tree, manageable and stopped", ProcessMenu::treeRow(stopped, true),
         {"Show details…", "-", "Resume process", "-", "Restart process", "*Stop process", "-",
          "Show in File Manager", "Copy PID"}},
        {"tree, not manageable, no path", ProcessMenu::treeRow(pathless, false),
         {"Show details…", "-", "!Show in File Manager", "Copy PID"}},
        {"suspicious, manageable", ProcessMenu::suspiciousRow(true), {"*Stop process", "Restart process"}},
        {"suspicious, not manageable", ProcessMenu::suspiciousRow(false), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.entries), c.expected) << c.name;
}

TEST_F(ProcessMenuTest, ActionsOfTheInspectorRow) {
    const auto entries = ProcessMenu::inspectorRow();
    // Entry 2 is the divider, so only entries 0, 1, 3 and 4 carry actions.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].action, ProcessAction::details);
    EXPECT_EQ(entries[1].action, ProcessAction::note);
    EXPECT_EQ(entries[3].action, ProcessAction::stop);
    EXPECT_EQ(entries[4].action, ProcessAction::restart);
}

TEST_F(ProcessMenuTest, ConfirmationTexts) {
    auto p = process(812, "Slack Helper");
    p.attribution.display = "Slack";
    const auto stop = ProcessConfirmation::make(p, false);
    // The message uses the sample name and PID on the first line and attribution.display as the
    // owner, so a helper process names its app.
    EXPECT_EQ(stop, (ProcessConfirmation{"Stop this process?", "Slack Helper · pid 812\nOwner: Slack", "Stop",
                                         "Cancel"}));
    const auto restart = ProcessConfirmation::make(p, true);
    EXPECT_EQ(restart.title, "Restart this process?");
    EXPECT_EQ(restart.confirmText, "Restart");
    // Restart reuses the stop message; only the title and the confirm button change.
    EXPECT_EQ(restart.message, stop.message);

    L10n::setLanguage(AppLanguage::chinese, false);
    // Only the Chinese texts' difference from English and the presence of the PID are checked, not
    // the exact translation.
    const auto chinese = ProcessConfirmation::make(p, false);
    EXPECT_NE(chinese.title, "Stop this process?");
    EXPECT_NE(chinese.message.find("812"), std::string::npos);
    // Menu texts follow the current language too, and TearDown restores English for the tests that
    // follow.
    EXPECT_NE(describe(ProcessMenu::inspectorRow())[0], "Show details…");
}

}  // namespace
}  // namespace quarn
