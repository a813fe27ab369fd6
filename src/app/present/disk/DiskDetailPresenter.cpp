/*
 * Turns one app's disk usage, or the leftovers entry's, into the detail pane's texts. The
 * constructor moves the usage in and keeps a copy of its items sorted largest first. The filtered
 * lists, totals, advice summary and shown items are recomputed from that sorted copy on every
 * call, so all of them share its order. Static helpers build a single item's row texts, badge,
 * advice text and menu without needing a presenter. The advice_filter functions give each filter
 * its raw value and localised label.
 */
#include "app/present/disk/DiskDetailPresenter.h"

#include <algorithm>

#include "app/present/common/OutsideText.h"
#include "app/present/disk/DiskPresenter.h"
#include "kit/disk/DiskItem.h"
#include "kit/startup/StartupItem.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace advice_filter {

// The return after the switch covers a value outside the enumerators and falls back to "all", as
// label does below.
std::string_view rawValue(AdviceFilter filter) {
    switch (filter) {
        case AdviceFilter::all: return "all";
        case AdviceFilter::safe: return "safe";
        case AdviceFilter::review: return "review";
    }
    return "all";
}

std::string label(AdviceFilter filter) {
    switch (filter) {
        case AdviceFilter::all: return T("All");
        case AdviceFilter::safe: return T("Safe");
        case AdviceFilter::review: return T("Check");
    }
    return T("All");
}

}  // namespace advice_filter

namespace {

// An item without advice matches no level.
bool hasLevel(const DiskItem& item, DiskAdvice::Level level) { return item.advice && item.advice->level == level; }

std::vector<DiskItem> withLevel(const std::vector<DiskItem>& items, DiskAdvice::Level level) {
    std::vector<DiskItem> kept;
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [level](const DiskItem& item) { return hasLevel(item, level); });
    return kept;
}

// Returns true for an empty list, so an empty group's size counts as known.
bool allKnown(const std::vector<DiskItem>& items) {
    return std::all_of(items.begin(), items.end(), [](const DiskItem& item) { return item.sizeKnown; });
}

// Only exactly one takes the singular, so zero reads "0 items".
std::string itemCount(std::size_t count) { return count == 1 ? T("%d item", count) : T("%d items", count); }

// Adds every item's bytes, including partly measured ones, which is why callers pair it with
// allKnown.
int64_t bytesOf(const std::vector<DiskItem>& items) {
    int64_t sum = 0;
    for (const auto& item : items) sum += item.bytes;
    return sum;
}

}  // namespace

// usage_ is declared before sorted_, so it is initialised first, and sorted_ copies the moved-in
// items rather than the emptied argument. Reordering the members would break this. stable_sort
// keeps the scanner's order among equal sizes.
DiskDetailPresenter::DiskDetailPresenter(AppDiskUsage usage) : usage_(std::move(usage)), sorted_(usage_.items) {
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const DiskItem& a, const DiskItem& b) { return a.bytes > b.bytes; });
}

// Filtering sorted_ keeps the largest-first order. Each call builds a new vector.
std::vector<DiskItem> DiskDetailPresenter::safeItems() const { return withLevel(sorted_, DiskAdvice::Level::safe); }

std::vector<DiskItem> DiskDetailPresenter::reviewItems() const {
    return withLevel(sorted_, DiskAdvice::Level::review);
}

int64_t DiskDetailPresenter::safeTotal() const { return bytesOf(safeItems()); }

int64_t DiskDetailPresenter::reviewTotal() const { return bytesOf(reviewItems()); }

// The fallback after the switch shows every item for a value outside the enumerators.
std::vector<DiskItem> DiskDetailPresenter::shownItems(AdviceFilter filter) const {
    switch (filter) {
        case AdviceFilter::all: return sorted_;
        case AdviceFilter::safe: return safeItems();
        case AdviceFilter::review: return reviewItems();
    }
    return sorted_;
}

std::string DiskDetailPresenter::leftoverBadge() const { return usage_.isOrphan ? T("Leftover") : std::string(); }

std::vector<DiskChip> DiskDetailPresenter::chips() const {
    // Data is whatever the total holds beyond installed files and cache. For example, a 5 GB total
    // with 1 GB of app files and 1.5 GB of cache gives 2.5 GB. Its known flag comes from
    // dataBytesKnown, not from the three parts.
    const int64_t data = usage_.total() - usage_.appBytes() - usage_.cacheBytes();
    return {
        {T("Total"), DiskPresenter::sizeText(usage_.total(), usage_.totalKnown()), Tint::secondary},
        {T("Installed files"), DiskPresenter::bundleText(usage_), Tint::secondary},
        {T("Data"), DiskPresenter::sizeText(data, usage_.dataBytesKnown()), Tint::secondary},
        {T("Cache"), DiskPresenter::sizeText(usage_.cacheBytes(), usage_.cacheBytesKnown()), Tint::secondary},
    };
}

std::string DiskDetailPresenter::leftoversNote() const {
    if (!usage_.isOrphan) return {};
    return T("These folders do not match an installed app: they may be uninstall leftovers or shared caches such as "
             "thumbnails, pip, npm or Playwright.");
}

std::string DiskDetailPresenter::sharedFilesNote() const { return DiskPresenter::sharedFilesNote(usage_); }

// The summary is absent only when both groups are empty; otherwise both lines appear, and one may
// read "0 items". Each group's size is a lower bound when any of its items was not fully measured.
std::optional<DiskAdviceSummary> DiskDetailPresenter::adviceSummary() const {
    const auto safe = safeItems();
    const auto review = reviewItems();
    if (safe.empty() && review.empty()) return std::nullopt;
    DiskAdviceSummary summary;
    summary.safeLabel = T("About %@ safe to delete", DiskPresenter::sizeText(bytesOf(safe), allKnown(safe)));
    summary.safeCount = itemCount(safe.size());
    summary.reviewLabel = T("Check first %@", DiskPresenter::sizeText(bytesOf(review), allKnown(review)));
    summary.reviewCount = itemCount(review.size());
    summary.note = T("Advice only: Quarn never deletes anything. Quit the app before clearing its cache; containers "
                     "may hold sign-in state or data, so check first.");
    return summary;
}

std::string DiskDetailPresenter::probableNote() const {
    if (!usage_.hasProbableItems()) return {};
    return T("Folders marked ? are matched by name and may contain data from other apps by the same vendor.");
}

std::string DiskDetailPresenter::detailsHeading() const { return T("Details (%d)", usage_.items.size()); }

std::string DiskDetailPresenter::filterTitle() { return T("Filter"); }

DiskItemRowText DiskDetailPresenter::row(const DiskItem& item) {
    DiskItemRowText row;
    row.path = item.path;
    row.shownPath = outside_text::line(item.path);
    row.categoryLabel = disk_item_category::label(item.category);
    // A folded item is named by what it holds; its path is their folder.
    row.name = item.isFolded() ? T("%d smaller items", item.foldedCount)
                               : outside_text::line(startup_item::lastPathComponent(item.path));
    row.probableMarker = item.confidence == DiskItem::Confidence::probable;
    if (row.probableMarker) row.probableHelp = T("Matched by name; may contain data from other apps by the same vendor");
    // The Chinese owner name is used only when the interface is Chinese and that name exists;
    // otherwise countedUnder is used. When an owner is named, the size cell shows the sharing
    // instead of bytes.
    const auto& owner = L10n::isChinese() && item.countedUnderChinese ? item.countedUnderChinese : item.countedUnder;
    row.size = owner ? T("Shared with %@", outside_text::line(*owner)) : DiskPresenter::sizeText(item.bytes, item.sizeKnown);
    // The badge and advice text come only with advice. Without it, badge stays absent and
    // adviceText empty.
    if (item.advice) {
        row.badge = badge(item.advice->level);
        row.adviceText = adviceText(*item.advice);
    }
    return row;
}

// Safe is green, review orange and keep secondary. The final return covers values outside the
// enumerators.
DiskBadge DiskDetailPresenter::badge(DiskAdvice::Level level) {
    switch (level) {
        case DiskAdvice::Level::safe: return {disk_advice_level::label(level), Tint::green};
        case DiskAdvice::Level::review: return {disk_advice_level::label(level), Tint::orange};
        case DiskAdvice::Level::keep: return {disk_advice_level::label(level), Tint::secondary};
    }
    return {disk_advice_level::label(level), Tint::secondary};
}

std::string DiskDetailPresenter::adviceText(const DiskAdvice& advice) {
    // The command names a path from outside: one line, as typed.
    const std::string detail = advice.localizedDetail();
    // Without a command only the detail is shown. With one, detail and command are joined into a
    // single line.
    if (!advice.command) return outside_text::line(detail);
    return outside_text::line(detail + " " + T("Suggested command: %@", *advice.command));
}

std::vector<DiskItemMenuEntry> DiskDetailPresenter::menu(const DiskItem& item) {
    // Reveal is always the first entry. The copy entry follows only when the advice has a command:
    // its title embeds the command and its payload is the bare command.
    std::vector<DiskItemMenuEntry> entries{{DiskItemMenuEntry::Action::reveal, T("Show in File Manager"), item.path}};
    if (item.advice && item.advice->command) {
        entries.push_back({DiskItemMenuEntry::Action::copyCommand,
                           T("Copy suggested command: %@", *item.advice->command), *item.advice->command});
    }
    return entries;
}

}  // namespace quarn
