/*
 * Maps item categories and confidences to their raw case names and back, and gives each category
 * its localized label. Each fromRaw tries every value of allCases against rawValue, so adding a
 * case needs both its allCases entry and its rawValue name.
 */
#include "kit/disk/DiskItem.h"

#include "kit/text/L10n.h"

namespace quarn {

namespace disk_item_category {

std::string_view rawValue(DiskItem::Category category) {
    switch (category) {
        case DiskItem::Category::bundle: return "bundle";
        case DiskItem::Category::container: return "container";
        case DiskItem::Category::groupContainer: return "groupContainer";
        case DiskItem::Category::appSupport: return "appSupport";
        case DiskItem::Category::cache: return "cache";
        case DiskItem::Category::knownData: return "knownData";
    }
    // Reached only for a value outside the six cases; it falls back to the first case.
    return "bundle";
}

std::optional<DiskItem::Category> fromRaw(std::string_view raw) {
    // The match is exact and case-sensitive: "appSupport" gives appSupport, "appsupport" gives
    // nullopt.
    for (auto category : allCases) {
        if (rawValue(category) == raw) return category;
    }
    return std::nullopt;
}

// The text is looked up on each call, so a label built before a language switch must be asked for
// again.
std::string label(DiskItem::Category category) {
    switch (category) {
        case DiskItem::Category::bundle: return T("Installed files");
        case DiskItem::Category::container: return T("Container");
        case DiskItem::Category::groupContainer: return T("Group container");
        // Linux has no Application Support folder: these are the app's
        // settings, data and state folders.
        case DiskItem::Category::appSupport: return T("App data");
        case DiskItem::Category::cache: return T("Cache");
        case DiskItem::Category::knownData: return T("Tool data");
    }
    // Reached only for a value outside the six cases, matching rawValue's fallback.
    return T("Installed files");
}

}  // namespace disk_item_category

namespace disk_item_confidence {

std::string_view rawValue(DiskItem::Confidence confidence) {
    switch (confidence) {
        case DiskItem::Confidence::definite: return "definite";
        case DiskItem::Confidence::probable: return "probable";
    }
    // Reached only for a value outside the two cases.
    return "definite";
}

std::optional<DiskItem::Confidence> fromRaw(std::string_view raw) {
    // Unknown or differently cased text, such as "Probable", gives nullopt.
    for (auto confidence : allCases) {
        if (rawValue(confidence) == raw) return confidence;
    }
    return std::nullopt;
}

}  // namespace disk_item_confidence

}  // namespace quarn
