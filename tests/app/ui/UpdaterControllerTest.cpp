// The update check: without a feed it only says so; a fetched feed, a failed
// fetch and an unreadable answer each say what they found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/UpdaterController.h"

namespace quarn {
namespace {

TEST(UpdaterControllerTest, WithoutAFeedACheckOnlySaysSo) {
    std::vector<std::string> told;
    UpdaterController updater("", "1.0.0", [&](const std::string&, const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(updater.hasFeed());
    updater.checkForUpdates();
    EXPECT_FALSE(updater.checking());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "This build has no update feed.");

    // What a fetched feed says (no network here: the answer is handed in).
    UpdaterController withFeed("https://updates.invalid/feed.json", "1.0.0",
                               [&](const std::string&, const std::string& text) { told.push_back(text); });
    withFeed.feedArrived(R"({"version": "1.1.0"})", "");
    EXPECT_EQ(told.back(), "Quarn 1.1.0 is available.");
    withFeed.feedArrived("", "Host not found");
    EXPECT_EQ(told.back(), "Could not check for updates: Host not found");
    withFeed.feedArrived("<html>", "");
    EXPECT_EQ(told.back(), "Could not check for updates: https://updates.invalid/feed.json");
}

}  // namespace
}  // namespace quarn
