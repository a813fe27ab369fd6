// A history file that cannot be opened is named with its reason wherever
// history would show, instead of the usual empty states.
#include <gtest/gtest.h>

#include "app/present/common/HistoryFailurePresenter.h"
#include "app/present/settings/SettingsPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// English is set before and after each test, so the switch to Chinese in one test does not leak
// into the others.
class HistoryFailurePresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_F(HistoryFailurePresenterTest, TheFailureTakesThePlaceOfTheEmptyState) {
    // These are the page's own empty-state texts, which come back unchanged when history opens.
    const EmptyStateTexts own{"No growth data yet", "Make sure the collector is running."};
    struct Case {
        const char* name;
        std::optional<HistoryOpenFailure> failure;
        EmptyStateTexts expected;
    };
    // The message names the path when one is given and leaves it out when the path is empty. Line
    // breaks and tabs become spaces, and a U+202E override is printed as the visible text
    // <U+202E>.
    const std::vector<Case> cases = {
        {"history opens", std::nullopt, own},
        {"garbage in the file", HistoryOpenFailure{"/home/u/.local/share/Quarn/quarn.sqlite", "file is not a database"},
         {"History file cannot be opened",
          "The history file /home/u/.local/share/Quarn/quarn.sqlite could not be opened: file is not a database. "
          "History stays empty until the file can be opened."}},
        {"no file named", HistoryOpenFailure{"", "no history store configured"},
         {"History file cannot be opened",
          "The history file could not be opened: no history store configured. History stays empty until the file "
          "can be opened."}},
        {"a path with a line break and an override", HistoryOpenFailure{"/tmp/a\nb\u202Ec.sqlite", "bad\treason"},
         {"History file cannot be opened",
          "The history file /tmp/a b<U+202E>c.sqlite could not be opened: bad reason. History stays empty until the "
          "file can be opened."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // emptyState and emptyMessage must agree on the message. The settings page shows that same
        // message as its failure field, and the field is empty when there is no failure.
        EXPECT_EQ(HistoryFailurePresenter::emptyState(c.failure, own), c.expected);
        EXPECT_EQ(HistoryFailurePresenter::emptyMessage(c.failure, own.message), c.expected.message);
        SettingsInput settings;
        settings.historyFailure = c.failure;
        const auto data = SettingsPresenter::present(settings).data;
        if (c.failure) {
            EXPECT_EQ(data.failure, c.expected.message);
        } else {
            EXPECT_FALSE(data.failure.has_value());
        }
    }
}

TEST_F(HistoryFailurePresenterTest, ChineseSaysTheSame) {
    L10n::setLanguage(AppLanguage::chinese, false);
    const HistoryOpenFailure failure{"/data/quarn.sqlite", "file is not a database"};
    // The page texts are empty here; when there is a failure, only the failure texts are shown.
    const auto texts = HistoryFailurePresenter::emptyState(failure, {});
    EXPECT_EQ(texts.title, "无法打开历史记录文件");
    // Only the framing is translated; the path and the reason text appear as given.
    EXPECT_EQ(texts.message,
              "无法打开历史记录文件 /data/quarn.sqlite：file is not a database。在这个文件能打开之前，历史记录保持为空。");
}

}  // namespace
}  // namespace quarn
