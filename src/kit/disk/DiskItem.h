// One measured place on disk (a folder or a file) and how it was tied to its
// app. Identified by its path; it defines no equality of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/disk/DiskAdvice.h"

namespace quarn {

struct DiskItem {
    // What kind of place it is.
    enum class Category { bundle, container, groupContainer, appSupport, cache, knownData };
    // How the place was tied to its app. `definite`: by bundle identifier, a
    // fixed data path or a name of that app alone (unattributed places too);
    // `probable`: only by the first word of the app's name or a name prefix.
    enum class Confidence { definite, probable };

    std::string path;                                // absolute path; also the identity
    int64_t bytes = 0;                               // allocated size on disk, in bytes
    Category category = Category::bundle;           // what kind of place it is
    Confidence confidence = Confidence::definite;   // how it was tied to its app
    std::optional<DiskAdvice> advice;                // cleanup advice; absent where there is none
    // Above 0: the item stands for this many smaller places directly inside
    // the folder at `path`, too many to list one by one; `bytes` is their sum.
    int64_t foldedCount = 0;
    // False when some or all of the place could not be read (a folder
    // without permissions): `bytes` then counts only what could be, and the
    // place's true size is unknown, which is never the same as 0.
    bool sizeKnown = true;
    // Set when another app's row counts this place (an app's program whose
    // package also installs another app): that app's name, and its Chinese
    // name where it has one, so it reads in the language in use. `bytes`
    // stays 0.
    std::optional<std::string> countedUnder = std::nullopt;
    std::optional<std::string> countedUnderChinese = std::nullopt;

    const std::string& id() const { return path; }
    bool isFolded() const { return foldedCount > 0; }
};

namespace disk_item_category {
inline constexpr std::array<DiskItem::Category, 6> allCases{
    DiskItem::Category::bundle,     DiskItem::Category::container, DiskItem::Category::groupContainer,
    DiskItem::Category::appSupport, DiskItem::Category::cache,     DiskItem::Category::knownData};
// The case name: "bundle", "container", "groupContainer", "appSupport", "cache", "knownData".
std::string_view rawValue(DiskItem::Category category);
std::optional<DiskItem::Category> fromRaw(std::string_view raw);
// Localised on every call: "Installed files", "Container", "Group container",
// "App data", "Cache", "Tool data".
std::string label(DiskItem::Category category);
}  // namespace disk_item_category

namespace disk_item_confidence {
inline constexpr std::array<DiskItem::Confidence, 2> allCases{DiskItem::Confidence::definite,
                                                              DiskItem::Confidence::probable};
// "definite", "probable"
std::string_view rawValue(DiskItem::Confidence confidence);
std::optional<DiskItem::Confidence> fromRaw(std::string_view raw);
}  // namespace disk_item_confidence

}  // namespace quarn
