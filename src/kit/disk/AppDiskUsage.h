// The disk usage of one app, or of the places that belong to no app.
// Identified by `id`; it defines no equality of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/disk/DiskItem.h"

namespace quarn {

struct AppDiskUsage {
    static constexpr const char* orphanID = "orphan";
    // The unattributed entry's name, looked up when shown.
    static constexpr const char* orphanName = "Unattributed (leftovers & tool caches)";

    std::string id;                          // the app's bundle identifier, else its bundle path; "orphan" for the unattributed entry
    std::string name;                        // the app's name; the English title for the unattributed entry
    std::optional<std::string> bundleID;     // the identifier as the bundle states it
    std::optional<std::string> bundlePath;   // path of the app's bundle
    std::vector<DiskItem> items;             // the measured places; for an app the first is its bundle
    bool isOrphan = false;                   // true only for the unattributed entry
    std::optional<std::string> chineseName{}; // a desktop entry's Name[zh_CN]: the app's name in Chinese

    // Computed on every call from `items`, in bytes.
    int64_t total() const;
    int64_t appBytes() const;    // category bundle
    int64_t cacheBytes() const;  // category cache
    int64_t dataBytes() const;   // everything that is neither bundle nor cache
    // Whether every item counted in the figure above of the same name was
    // measured in full; false makes that figure a lower bound.
    bool totalKnown() const;
    bool appBytesKnown() const;
    bool cacheBytesKnown() const;
    bool dataBytesKnown() const;
    // At least one item tied only by a name's first word or prefix.
    bool hasProbableItems() const;
    // The name in the language in use now: the Chinese name in Chinese,
    // the unattributed entry's title looked up.
    std::string displayName() const;
    // The app whose row counts this app's installed files, when they are
    // another app's too (two entries of one package), named in the language
    // in use; absent otherwise.
    std::optional<std::string> filesCountedUnder() const;
};

}  // namespace quarn
