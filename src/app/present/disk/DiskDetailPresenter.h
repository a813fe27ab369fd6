// What the disk detail pane shows for one entry: its title block and chips,
// the cleanup-advice summary, the item list under the advice filter, each
// item's texts and badge, and an item's menu.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/present/common/OutsideText.h"
#include "app/present/common/Tint.h"
#include "kit/disk/AppDiskUsage.h"

namespace quarn {

// Which items the pane lists.
enum class AdviceFilter { all, safe, review };

namespace advice_filter {
inline constexpr std::array<AdviceFilter, 3> allCases{AdviceFilter::all, AdviceFilter::safe, AdviceFilter::review};
// "all", "safe", "review"
std::string_view rawValue(AdviceFilter filter);
// Localised: "All", "Safe", "Check".
std::string label(AdviceFilter filter);
}  // namespace advice_filter

// A figure card: title over a tinted value.
struct DiskChip {
    std::string title;
    std::string value;
    Tint tint = Tint::secondary;
};

// A capsule badge: text drawn in `tint` on the same tint, faint.
struct DiskBadge {
    std::string text;
    Tint tint = Tint::secondary;
};

// The advice summary box.
struct DiskAdviceSummary {
    std::string safeLabel;    // "About … safe to delete", green with a check mark
    std::string safeCount;    // "N items"
    std::string reviewLabel;  // "Check first …", orange with an exclamation mark
    std::string reviewCount;  // "N items"
    std::string note;         // advice only, never deleted
};

// The texts of one item row.
struct DiskItemRowText {
    std::string path;               // the identity
    std::string shownPath;          // the path as drawn: one line, as typed
    std::string categoryLabel;      // "Installed files", "Cache" …
    std::string name;               // last component of the path; "%d smaller items" for a folded item
    bool probableMarker = false;    // the "?" after the name
    std::string probableHelp;
    std::string size;
    std::optional<DiskBadge> badge; // the advice level, when the item has advice
    std::string adviceText;         // empty without advice
};

// One entry of an item's context menu.
struct DiskItemMenuEntry {
    enum class Action { reveal, copyCommand };
    Action action = Action::reveal;
    std::string title;
    std::string payload;  // the path to reveal, or the command to copy
};

class DiskDetailPresenter {
public:
    explicit DiskDetailPresenter(AppDiskUsage usage);

    const AppDiskUsage& usage() const { return usage_; }
    // Items by bytes, largest first; equal sizes keep the scanner's order.
    const std::vector<DiskItem>& sortedItems() const { return sorted_; }
    std::vector<DiskItem> safeItems() const;
    std::vector<DiskItem> reviewItems() const;
    int64_t safeTotal() const;
    int64_t reviewTotal() const;
    std::vector<DiskItem> shownItems(AdviceFilter filter) const;

    std::string title() const { return outside_text::line(usage_.displayName()); }
    // The bundle identifier, or empty.
    std::string subtitle() const { return outside_text::line(usage_.bundleID.value_or("")); }
    // "Leftover" for the leftovers entry, else empty.
    std::string leftoverBadge() const;
    std::vector<DiskChip> chips() const;
    // The leftovers note, or empty for an app entry.
    std::string leftoversNote() const;
    // For an app whose installed files another app's row counts: which one;
    // else empty.
    std::string sharedFilesNote() const;
    // Absent when no item is safe or needs checking.
    std::optional<DiskAdviceSummary> adviceSummary() const;
    // The note about "?" folders, or empty without probable items.
    std::string probableNote() const;
    // "Details (N)" over every item, whatever the filter.
    std::string detailsHeading() const;
    static std::string filterTitle();

    static DiskItemRowText row(const DiskItem& item);
    static DiskBadge badge(DiskAdvice::Level level);
    static std::string adviceText(const DiskAdvice& advice);
    static std::vector<DiskItemMenuEntry> menu(const DiskItem& item);

private:
    AppDiskUsage usage_;
    std::vector<DiskItem> sorted_;
};

}  // namespace quarn
