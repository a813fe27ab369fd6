#include "platform/DiskUsage.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::fs {
namespace {

// st_blocks counts 512-byte units on Linux, whatever the file system's block size.
constexpr int64_t statBlockBytes = 512;

// Folders are opened without following a link in their place: a folder
// swapped for a link between listing and opening is simply skipped.
constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int64_t allocatedBytes(const struct stat& info) {
    if (info.st_blocks <= 0) return 0;
    const auto blocks = static_cast<int64_t>(info.st_blocks);
    if (blocks > std::numeric_limits<int64_t>::max() / statBlockBytes) return std::numeric_limits<int64_t>::max();
    return blocks * statBlockBytes;
}

int64_t saturatingAdd(int64_t total, int64_t more) {
    if (more > std::numeric_limits<int64_t>::max() - total) return std::numeric_limits<int64_t>::max();
    return total + more;
}

struct ListingCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, ListingCloser>;

// Sums the regular files below the open folder `folderFD` and closes it.
// The walk keeps its own stack of open listings rather than recursing per
// level, so however deep a tree is nested it cannot exhaust the call stack.
// One descriptor stays open per level, so folders nested deeper than the
// process may hold descriptors are skipped.
int64_t sumFolder(int folderFD, const std::stop_token& stop) {
    std::vector<Listing> stack;
    const auto enter = [&stack](int fd) {
        Listing listing(::fdopendir(fd));
        if (!listing) {
            ::close(fd);
            return;
        }
        stack.push_back(std::move(listing));
    };
    enter(folderFD);
    int64_t total = 0;
    while (!stack.empty() && !stop.stop_requested()) {
        DIR* folder = stack.back().get();
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            // The end, or a listing that failed partway: back to the parent.
            stack.pop_back();
            continue;
        }
        // Hidden entries do not count; this also passes over "." and "..".
        if (entry->d_name[0] == '.') continue;
        const int parentFD = ::dirfd(folder);
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN || type == DT_REG) {
            // Some file systems give no type in the listing; the stat decides.
            if (::fstatat(parentFD, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(info.st_mode)) {
                total = saturatingAdd(total, allocatedBytes(info));
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type != DT_DIR) continue;  // links, devices, sockets and FIFOs add nothing
        const int child = ::openat(parentFD, entry->d_name, folderOpenFlags);
        if (child >= 0) enter(child);
    }
    return total;
}

}  // namespace

int64_t allocatedSize(const std::filesystem::path& path, const std::stop_token& stop) {
    struct stat info {};
    if (stop.stop_requested() || ::lstat(path.c_str(), &info) != 0) return 0;
    if (S_ISREG(info.st_mode)) return allocatedBytes(info);
    if (!S_ISDIR(info.st_mode)) return 0;
    const int folder = ::open(path.c_str(), folderOpenFlags);
    if (folder < 0) return 0;
    return sumFolder(folder, stop);
}

}  // namespace quarn::fs
