// Folder listings in name order, so nothing that scans folders depends on
// the order in which the file system happens to return entries.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::listing {

// The entry names of `folder` sorted by byte value; empty when it cannot be
// listed. Entries that cannot be read partway through end the listing.
std::vector<std::string> sortedNames(const std::filesystem::path& folder);

}  // namespace quarn::listing
