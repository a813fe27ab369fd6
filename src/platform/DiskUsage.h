// Allocated disk space of files and folder trees, measured the way the disk
// page reports it: blocks actually allocated, symbolic links never followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace quarn::fs {

// What a measurement found. A place that could not be read in full (a
// folder without read or search permission, a listing that failed partway)
// is not complete: `bytes` then counts only what could be read, and the
// place's true size is unknown. Nothing at all at the path is complete at 0.
struct Allocation {
    int64_t bytes = 0;
    bool complete = true;
    friend bool operator==(const Allocation&, const Allocation&) = default;
};

// Whether entries whose names begin with "." count below a measured folder.
// App bundles keep system metadata in them; a Linux home keeps real data
// there (a snap's or a Flatpak's own dot-folders), so those count.
enum class HiddenEntries { skipped, counted };

// Allocated bytes of `path`:
// - a regular file: the space allocated to it;
// - a folder: the sum over every regular file below it, hidden entries below
//   the folder skipped or counted as asked, and app bundles and other
//   packages entered like any folder. An entry that cannot be read or opened
//   adds nothing, marks the result incomplete, and the walk goes on;
// - anything else (a symbolic link, a device, nothing at all): 0.
// Links are never followed, so a link cannot lead the walk in a circle or out
// of the tree. A hard-linked file counts once per link. The walk checks
// `stop` before every entry and returns what it has summed so far once a
// stop is requested.
Allocation measureAllocation(const std::filesystem::path& path, HiddenEntries hidden,
                             const std::stop_token& stop = {});

// The bytes of measureAllocation with hidden entries skipped.
int64_t allocatedSize(const std::filesystem::path& path, const std::stop_token& stop = {});

// Allocated bytes of the regular files among `files` (absolute paths, as a
// package's file list gives them): each file counted once however many of
// the names reach it (a merged /usr lists some twice), folders, links and
// missing names adding nothing. A name that cannot be looked at (a folder
// on its way without search permission) makes the result incomplete.
Allocation allocatedSizeOfFiles(const std::vector<std::string>& files, const std::stop_token& stop = {});

}  // namespace quarn::fs

namespace quarn {

// The measurements the disk scan makes, behind one interface so tests can
// make a place unreadable (the tests run as root, who reads everything).
class DiskUsageReader {
public:
    virtual ~DiskUsageReader() = default;
    virtual fs::Allocation measure(const std::filesystem::path& path, fs::HiddenEntries hidden,
                                   const std::stop_token& stop) const = 0;
    virtual fs::Allocation measureFiles(const std::vector<std::string>& files, const std::stop_token& stop) const = 0;

    // The file system itself.
    static const DiskUsageReader& system();
};

}  // namespace quarn
