// The one search for app bundles below a folder. Attribution's installed-app
// index, the software inventory and the disk scan all find apps through it,
// each with the same depth, so they agree on what an installed app is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

// The most names one search looks at, entries and sub-folders of every
// level alike: an application folder holds a few hundred apps and folders,
// and a folder filled with many more costs a bounded search.
inline constexpr std::size_t maxSearchNames = 10000;

// Paths of the app bundles below `folder`. An entry directly inside the
// folder has depth 2, one inside a sub-folder depth 3; entries deeper than
// `maxDepth` are not looked at. A bundle's contents are never searched,
// hidden entries are skipped, and every folder is listed in name order so
// the result does not depend on the file system; past maxSearchNames names
// the search stops. A folder that cannot be listed contributes nothing.
// Stateless: safe on any thread.
std::vector<std::string> findApps(const std::filesystem::path& folder, int maxDepth);

}  // namespace quarn
