// The app's own update check: reads a small JSON feed, compares its version
// with this build's and says what it found. It never downloads or runs
// anything; the feed only names the newest version and where to read about it.
//
// Feed: {"version": "1.2.0", "url": "https://example.org/quarn"} ("url" optional).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct UpdateFeedEntry {
    std::string version;  // newest released version, dotted numbers
    std::string url;      // page about it; may be empty
};

class UpdateCheckPresenter {
public:
    // Absent when the text is not a feed with a usable version.
    static std::optional<UpdateFeedEntry> parseFeed(std::string_view json);
    // Dotted numbers compared part by part, missing parts as 0; false when
    // either side is not made of dotted numbers.
    static bool isNewer(std::string_view candidate, std::string_view current);

    // What the check tells the user.
    static std::string noFeedMessage();
    static std::string failedMessage(const std::string& reason);
    static std::string resultMessage(const UpdateFeedEntry& entry, std::string_view currentVersion);
    static std::string title();
};

}  // namespace quarn
