#include "platform/DiskUsage.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_set>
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

// One file, whatever name reaches it.
struct FileKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
    size_t operator()(const FileKey& key) const noexcept { return std::hash<uint64_t>{}(key.inode * 31 + key.device); }
};

struct ListingCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, ListingCloser>;

// Errors that mean the entry went away or was swapped for a link between
// the listing and the look at it: nothing there to measure, nothing unknown.
bool isGone(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// Sums the regular files below the open folder `folderFD` and closes it.
// The walk keeps its own stack of open listings rather than recursing per
// level, so however deep a tree is nested it cannot exhaust the call stack.
// One descriptor stays open per level, so folders nested deeper than the
// process may hold descriptors are skipped (and the result is incomplete).
Allocation sumFolder(int folderFD, HiddenEntries hidden, const std::stop_token& stop) {
    Allocation result;
    std::vector<Listing> stack;
    const auto enter = [&stack, &result](int fd) {
        Listing listing(::fdopendir(fd));
        if (!listing) {
            ::close(fd);
            result.complete = false;
            return;
        }
        stack.push_back(std::move(listing));
    };
    enter(folderFD);
    while (!stack.empty() && !stop.stop_requested()) {
        DIR* folder = stack.back().get();
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            // The end, or a listing that failed partway: back to the parent.
            if (errno != 0) result.complete = false;
            stack.pop_back();
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.starts_with('.') && hidden == HiddenEntries::skipped) continue;
        const int parentFD = ::dirfd(folder);
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN || type == DT_REG) {
            // Some file systems give no type in the listing; the stat decides.
            if (::fstatat(parentFD, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (!isGone(errno)) result.complete = false;
                continue;
            }
            if (S_ISREG(info.st_mode)) {
                result.bytes = saturatingAdd(result.bytes, allocatedBytes(info));
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type != DT_DIR) continue;  // links, devices, sockets and FIFOs add nothing
        const int child = ::openat(parentFD, entry->d_name, folderOpenFlags);
        if (child >= 0) {
            enter(child);
        } else if (!isGone(errno)) {
            result.complete = false;
        }
    }
    return result;
}

class SystemDiskUsageReader final : public DiskUsageReader {
public:
    Allocation measure(const std::filesystem::path& path, HiddenEntries hidden,
                       const std::stop_token& stop) const override {
        return measureAllocation(path, hidden, stop);
    }
    Allocation measureFiles(const std::vector<std::string>& files, const std::stop_token& stop) const override {
        return allocatedSizeOfFiles(files, stop);
    }
};

}  // namespace

Allocation measureAllocation(const std::filesystem::path& path, HiddenEntries hidden, const std::stop_token& stop) {
    struct stat info {};
    if (stop.stop_requested()) return {};
    if (::lstat(path.c_str(), &info) != 0) return Allocation{0, isGone(errno)};
    if (S_ISREG(info.st_mode)) return Allocation{allocatedBytes(info), true};
    if (!S_ISDIR(info.st_mode)) return {};
    const int folder = ::open(path.c_str(), folderOpenFlags);
    if (folder < 0) return Allocation{0, isGone(errno)};
    return sumFolder(folder, hidden, stop);
}

int64_t allocatedSize(const std::filesystem::path& path, const std::stop_token& stop) {
    return measureAllocation(path, HiddenEntries::skipped, stop).bytes;
}

Allocation allocatedSizeOfFiles(const std::vector<std::string>& files, const std::stop_token& stop) {
    Allocation result;
    std::unordered_set<FileKey, FileKeyHash> counted;
    for (const auto& file : files) {
        if (stop.stop_requested()) break;
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            if (!isGone(errno)) result.complete = false;
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        if (!counted.insert(FileKey{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}).second) {
            continue;
        }
        result.bytes = saturatingAdd(result.bytes, allocatedBytes(info));
    }
    return result;
}

}  // namespace quarn::fs

namespace quarn {

const DiskUsageReader& DiskUsageReader::system() {
    static const fs::SystemDiskUsageReader reader;
    return reader;
}

}  // namespace quarn
