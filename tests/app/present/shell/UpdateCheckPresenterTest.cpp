// The update check: the feed's entry and whether it is newer.
#include <gtest/gtest.h>

#include "app/present/shell/UpdateCheckPresenter.h"

namespace quarn {
namespace {

TEST(UpdateCheckPresenterTest, FeedAndVersions) {
    EXPECT_EQ(UpdateCheckPresenter::noFeedMessage(), "This build has no update feed.");
    // A feed must be a JSON object whose "version" is a string of dot-separated numbers; "url" is
    // kept as given.
    const auto entry = UpdateCheckPresenter::parseFeed(R"({"version": "1.2.0", "url": "https://example.org/q"})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->version, "1.2.0");
    EXPECT_EQ(entry->url, "https://example.org/q");
    // Each of these is rejected: empty input, an array, an object without a version, a numeric
    // version, a non-numeric part, an empty part, and text that is not JSON.
    for (const char* bad : {"", "[]", "{}", R"({"version": 3})", R"({"version": "1.x"})", R"({"version": "1..2"})",
                            "not json"}) {
        EXPECT_FALSE(UpdateCheckPresenter::parseFeed(bad).has_value()) << bad;
    }
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // Versions compare numerically part by part, with missing parts counting as zero: "1.0" equals
    // "1.0.0", "1.10" beats "1.9", and an unparsable candidate is never newer.
    const Case cases[] = {{"1.2.0", "1.0.0", true}, {"1.0.0", "1.0.0", false}, {"1.0", "1.0.0", false},
                          {"1.0.1", "1.0", true},   {"0.9.9", "1.0.0", false}, {"1.10", "1.9", true},
                          {"bad", "1.0", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCheckPresenter::isNewer(c.candidate, c.current), c.newer) << c.candidate << " " << c.current;
    }
    // A version that is not newer gets the "newest version" message; a newer one is announced as
    // available, with its URL appended only when the URL is non-empty.
    EXPECT_EQ(UpdateCheckPresenter::resultMessage({"1.0.0", ""}, "1.0.0"), "Quarn 1.0.0 is the newest version.");
    EXPECT_EQ(UpdateCheckPresenter::resultMessage({"2.0", "https://x"}, "1.0.0"), "Quarn 2.0 is available: https://x");
    EXPECT_EQ(UpdateCheckPresenter::resultMessage({"2.0", ""}, "1.0.0"), "Quarn 2.0 is available.");
}

}  // namespace
}  // namespace quarn
