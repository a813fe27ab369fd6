// The software inventory. For now: the one search for app bundles below a
// folder, shared by the installed-app index, the inventory and the disk scan.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

class SoftwareSnapshotter {
public:
    // Paths of the app bundles below `folder`. An entry directly inside the
    // folder has depth 2, one inside a sub-folder depth 3; entries deeper
    // than `maxDepth` are not looked at. A bundle's contents are never
    // searched, hidden entries are skipped, and every folder is listed in
    // name order so the result does not depend on the file system. A folder
    // that cannot be listed contributes nothing.
    static std::vector<std::string> findApps(const std::filesystem::path& folder, int maxDepth);
};

}  // namespace quarn
