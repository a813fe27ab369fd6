#include "kit/disk/AppDiskUsage.h"

#include <algorithm>

namespace quarn {
namespace {

int64_t sumOf(const std::vector<DiskItem>& items, const std::optional<DiskItem::Category>& category) {
    int64_t sum = 0;
    for (const auto& item : items) {
        if (!category || item.category == *category) sum += item.bytes;
    }
    return sum;
}

}  // namespace

int64_t AppDiskUsage::total() const { return sumOf(items, std::nullopt); }

int64_t AppDiskUsage::appBytes() const { return sumOf(items, DiskItem::Category::bundle); }

int64_t AppDiskUsage::cacheBytes() const { return sumOf(items, DiskItem::Category::cache); }

int64_t AppDiskUsage::dataBytes() const { return total() - appBytes() - cacheBytes(); }

bool AppDiskUsage::hasProbableItems() const {
    return std::any_of(items.begin(), items.end(),
                       [](const DiskItem& item) { return item.confidence == DiskItem::Confidence::probable; });
}

}  // namespace quarn
