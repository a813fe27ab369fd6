/*
 * Lists the entry names of a folder and sorts them by byte value, stopping quietly at the first
 * error from opening the folder or advancing through it.
 */
#include "kit/support/FolderListing.h"

#include <algorithm>
#include <system_error>

namespace quarn::listing {

std::vector<std::string> sortedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quarn::listing
