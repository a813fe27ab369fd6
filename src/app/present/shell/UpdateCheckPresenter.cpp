/*
 * Turns the text of an update feed into a version and an optional page, compares dotted versions
 * by their numbers, and builds the messages the update check shows. parseFeed rejects any feed
 * whose version versionParts cannot split, so resultMessage compares a checked candidate. A
 * current version that cannot be split makes isNewer false, so the message then says the current
 * build is the newest.
 */
#include "app/present/shell/UpdateCheckPresenter.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Splits on every dot and reads each part as a decimal number. An empty part, a non-digit, a
// negative value or an overflow makes the whole version absent. "1.10.2" gives {1, 10, 2}, while
// "1..2", "1.2." and "v1" give nothing.
std::optional<std::vector<long long>> versionParts(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<long long> parts;
    size_t start = 0;
    // After a trailing dot, start equals the size, so the loop runs once more and the empty last
    // part is rejected.
    while (start <= text.size()) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        long long value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

std::optional<UpdateFeedEntry> UpdateCheckPresenter::parseFeed(std::string_view json) {
    // With exceptions off, malformed JSON gives a discarded value instead of throwing.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_string()) return std::nullopt;
    UpdateFeedEntry entry{version->get<std::string>(), ""};
    if (!versionParts(entry.version)) return std::nullopt;
    // A missing or non-string url leaves the url empty and still gives a feed.
    if (const auto url = document.find("url"); url != document.end() && url->is_string()) {
        entry.url = url->get<std::string>();
    }
    return entry;
}

bool UpdateCheckPresenter::isNewer(std::string_view candidate, std::string_view current) {
    const auto a = versionParts(candidate);
    const auto b = versionParts(current);
    if (!a || !b) return false;
    // Missing parts count as 0, so "1.2" and "1.2.0" are equal and neither is newer. The first
    // part that differs decides: "1.10" is newer than "1.9" because 10 > 9.
    for (size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
        const long long left = i < a->size() ? (*a)[i] : 0;
        const long long right = i < b->size() ? (*b)[i] : 0;
        if (left != right) return left > right;
    }
    return false;
}

std::string UpdateCheckPresenter::title() { return T("Check for updates"); }

std::string UpdateCheckPresenter::noFeedMessage() { return T("This build has no update feed."); }

std::string UpdateCheckPresenter::failedMessage(const std::string& reason) {
    return T("Could not check for updates: %@", outside_text::line(reason));
}

std::string UpdateCheckPresenter::resultMessage(const UpdateFeedEntry& entry, std::string_view currentVersion) {
    if (!isNewer(entry.version, currentVersion)) return T("Quarn %@ is the newest version.", std::string(currentVersion));
    if (entry.url.empty()) return T("Quarn %@ is available.", entry.version);
    return T("Quarn %@ is available: %@", entry.version, outside_text::line(entry.url));
}

}  // namespace quarn
