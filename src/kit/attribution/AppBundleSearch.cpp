#include "kit/attribution/AppBundleSearch.h"

#include <system_error>

#include "kit/support/FolderListing.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

bool isSearchableFolder(const fsys::path& path) {
    // Links are not followed, so a link cannot lead the search in a circle.
    std::error_code error;
    return fsys::symlink_status(path, error).type() == fsys::file_type::directory;
}

void search(const fsys::path& folder, int depth, int maxDepth, std::vector<std::string>& found, std::size_t& names) {
    if (depth > maxDepth) return;
    for (const auto& name : listing::sortedNames(folder)) {
        if (names >= maxSearchNames) return;
        ++names;
        if (name.starts_with('.')) continue;
        const auto path = folder / name;
        if (path.extension() == ".app") {
            found.push_back(path.string());
            continue;
        }
        if (isSearchableFolder(path)) search(path, depth + 1, maxDepth, found, names);
    }
}

}  // namespace

std::vector<std::string> findApps(const fsys::path& folder, int maxDepth) {
    std::vector<std::string> found;
    std::size_t names = 0;
    // Entries directly inside the folder count as depth 2.
    search(folder, 2, maxDepth, found, names);
    return found;
}

}  // namespace quarn
