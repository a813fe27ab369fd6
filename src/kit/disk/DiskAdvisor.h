// Cleanup advice for one measured place, judged by its name and kind (and,
// for a few vendor caches, by whether the vendor's app is installed). It
// reads no files and deletes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "kit/disk/DiskAdvice.h"
#include "kit/disk/DiskItem.h"

namespace quarn {

class DiskAdvisor {
public:
    // `installedBundleIDs` holds the installed apps' bundle identifiers,
    // lowercased; for desktop apps also their desktop file ids (with and
    // without ".desktop"), Flatpak ids, snap names, program and package
    // names, under which they name their folders. Absent for app bundles and for tool data without a rule.
    // Application data is never called safe to delete: only places in
    // Caches, tool caches and updater leftovers can be `safe`.
    static std::optional<DiskAdvice> advice(std::string_view path, DiskItem::Category category,
                                            const std::unordered_set<std::string>& installedBundleIDs);
};

}  // namespace quarn
