/*
 * Checks the alert that BatchConfirmation::make builds before stopping several processes: its
 * title, its list of names, an optional line naming the largest owner, the longer message and the
 * button texts, in English and Chinese.
 */
#include <gtest/gtest.h>

#include "app/present/suspicious/BatchConfirmation.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

class BatchConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// `n` processes "p1".."pN", the owners given in turn.
std::vector<EnrichedProcess> batch(int n, const std::vector<std::string>& owners) {
    std::vector<EnrichedProcess> out;
    for (int i = 1; i <= n; ++i) {
        auto p = test::process(100 + i, "p" + std::to_string(i));
        // Owners cycle through the list. Five processes over Slack, Zoom, Slack get Slack, Zoom,
        // Slack, Slack, Zoom, so three come from Slack.
        p.attribution.display = owners[static_cast<std::size_t>(i - 1) % owners.size()];
        out.push_back(p);
    }
    return out;
}

// Names are joined with "、" in both languages; up to six are listed and the rest are counted. The
// owner line names the largest owner, but never node, and when node is largest no other owner is
// tried. One process, or six or seven distinct owners, get no owner line.
TEST_F(BatchConfirmationTest, TitleAndMessageTable) {
    struct Case {
        const char* name;
        AppLanguage language;
        std::vector<EnrichedProcess> processes;
        const char* verb;
        std::string title;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"one process, no owner line", AppLanguage::english, batch(1, {"Docker"}), "Stop", "Stop 1 process?", "p1"},
        {"six names, all listed", AppLanguage::english, batch(6, {"a", "b", "c", "d", "e", "f"}), "Stop",
         "Stop 6 processes?", "p1、p2、p3、p4、p5、p6"},
        {"seven: one more", AppLanguage::english, batch(7, {"a", "b", "c", "d", "e", "f", "g"}), "Stop",
         "Stop 7 processes?", "p1、p2、p3、p4、p5、p6 and 1 more"},
        {"nine: three more, largest owner named", AppLanguage::english, batch(9, {"Docker"}), "Stop",
         "Stop 9 processes?", "p1、p2、p3、p4、p5、p6 and 3 more\n9 of them come from Docker"},
        {"node is never named", AppLanguage::english, batch(5, {"node"}), "Stop", "Stop 5 processes?",
         "p1、p2、p3、p4、p5"},
        {"three of one owner, two of another", AppLanguage::english, batch(5, {"Slack", "Zoom", "Slack"}),
         "Stop parent", "Stop parent 5 processes?", "p1、p2、p3、p4、p5\n3 of them come from Slack"},
        {"largest is node, the second is not considered", AppLanguage::english,
         batch(5, {"node", "Zoom", "node"}), "Stop", "Stop 5 processes?", "p1、p2、p3、p4、p5"},
        {"Chinese, one", AppLanguage::chinese, batch(1, {"a"}), "停止", "停止 1 个进程？", "p1"},
        {"Chinese, six", AppLanguage::chinese, batch(6, {"a", "b", "c", "d", "e", "f"}), "停止",
         "停止 6 个进程？", "p1、p2、p3、p4、p5、p6"},
        {"Chinese, seven", AppLanguage::chinese, batch(7, {"a", "b", "c", "d", "e", "f", "g"}), "停止",
         "停止 7 个进程？", "p1、p2、p3、p4、p5、p6，另有 1 个"},
        {"Chinese, nine", AppLanguage::chinese, batch(9, {"Docker"}), "停止父进程", "停止父进程 9 个进程？",
         "p1、p2、p3、p4、p5、p6，另有 3 个\n其中 9 个来自 Docker"},
    };
    for (const Case& c : cases) {
        // The language is set per case, and the fixture restores English after the test.
        L10n::setLanguage(c.language, false);
        const auto alert = BatchConfirmation::make(c.processes, c.verb);
        EXPECT_EQ(alert.title, c.title) << c.name;
        EXPECT_EQ(alert.message, c.message) << c.name;
    }
}

// The full message is the name list, a blank line, then the SIGTERM-then-SIGKILL note. The confirm
// button repeats the verb.
TEST_F(BatchConfirmationTest, FullMessageEndsWithHowTheStopIsDone) {
    const auto alert = BatchConfirmation::make(batch(2, {"a", "b"}), "Stop");
    EXPECT_EQ(alert.fullMessage, "p1、p2\n\nSends SIGTERM first, waits 5 seconds, then SIGKILL for the rest.");
    EXPECT_EQ(alert.confirmText, "Stop");
    EXPECT_EQ(alert.cancelText, "Cancel");
}

}  // namespace
}  // namespace quarn
