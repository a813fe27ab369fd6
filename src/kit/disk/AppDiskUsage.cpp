/*
 * Totals an app's disk items per category and says whether each total is complete. Data is
 * whatever is neither bundle nor cache, found by subtraction: a total of 100 with bundle 60 and
 * cache 15 gives data 25. A total is known only when every item it counts has sizeKnown set.
 */
#include "kit/disk/AppDiskUsage.h"

#include <algorithm>

#include "kit/text/L10n.h"

namespace quarn {
namespace {

// No category sums every item.
int64_t sumOf(const std::vector<DiskItem>& items, const std::optional<DiskItem::Category>& category) {
    int64_t sum = 0;
    for (const auto& item : items) {
        if (!category || item.category == *category) sum += item.bytes;
    }
    return sum;
}

// Whether the items that pass `counts` were all measured in full.
template <typename Counts>
bool allKnown(const std::vector<DiskItem>& items, Counts counts) {
    // True on an empty list, since no counted item is unmeasured.
    return std::none_of(items.begin(), items.end(),
                        [&](const DiskItem& item) { return counts(item.category) && !item.sizeKnown; });
}

}  // namespace

std::string AppDiskUsage::displayName() const {
    // An orphan's name goes through translation; other names are shown as stored, or as the
    // Chinese name when Chinese is shown.
    if (isOrphan) return L10n::t(name);
    if (chineseName && L10n::isChinese()) return *chineseName;
    return name;
}

int64_t AppDiskUsage::total() const { return sumOf(items, std::nullopt); }

int64_t AppDiskUsage::appBytes() const { return sumOf(items, DiskItem::Category::bundle); }

int64_t AppDiskUsage::cacheBytes() const { return sumOf(items, DiskItem::Category::cache); }

int64_t AppDiskUsage::dataBytes() const { return total() - appBytes() - cacheBytes(); }

bool AppDiskUsage::totalKnown() const {
    return allKnown(items, [](DiskItem::Category) { return true; });
}

bool AppDiskUsage::appBytesKnown() const {
    return allKnown(items, [](DiskItem::Category category) { return category == DiskItem::Category::bundle; });
}

bool AppDiskUsage::cacheBytesKnown() const {
    return allKnown(items, [](DiskItem::Category category) { return category == DiskItem::Category::cache; });
}

bool AppDiskUsage::dataBytesKnown() const {
    return allKnown(items, [](DiskItem::Category category) {
        return category != DiskItem::Category::bundle && category != DiskItem::Category::cache;
    });
}

// The first bundle item with countedUnder decides. Its Chinese text is used only when Chinese is
// shown and that text exists.
std::optional<std::string> AppDiskUsage::filesCountedUnder() const {
    for (const auto& item : items) {
        if (item.category != DiskItem::Category::bundle || !item.countedUnder) continue;
        if (L10n::isChinese() && item.countedUnderChinese) return item.countedUnderChinese;
        return item.countedUnder;
    }
    return std::nullopt;
}

bool AppDiskUsage::hasProbableItems() const {
    return std::any_of(items.begin(), items.end(),
                       [](const DiskItem& item) { return item.confidence == DiskItem::Confidence::probable; });
}

}  // namespace quarn
