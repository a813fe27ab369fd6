// Allocated disk space of files and folder trees, measured the way the disk
// page reports it: blocks actually allocated, symbolic links never followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>

namespace quarn::fs {

// Allocated bytes of `path`:
// - a regular file: the space allocated to it;
// - a folder: the sum over every regular file below it. Hidden entries (names
//   beginning with ".") below the folder are skipped, hidden folders are not
//   entered, and app bundles and other packages are entered like any folder.
//   An entry that cannot be read or opened adds nothing and the walk goes on;
// - anything else (a symbolic link, a device, nothing at all): 0.
// Links are never followed, so a link cannot lead the walk in a circle or out
// of the tree. A hard-linked file counts once per link. The walk checks
// `stop` before every entry and returns what it has summed so far once a
// stop is requested.
int64_t allocatedSize(const std::filesystem::path& path, const std::stop_token& stop = {});

}  // namespace quarn::fs
