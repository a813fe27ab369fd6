// Measures the real file system, except that the folders the test names
// cannot be read: the way a folder without permissions looks to a user,
// which a test running as root cannot get from chmod.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/DiskUsage.h"

namespace quarn {

class FakeDiskUsageReader final : public DiskUsageReader {
public:
    // Folders that cannot be opened: each measures as nothing, and a folder
    // holding one measures without it and incomplete.
    std::set<std::filesystem::path> unreadable;

    fs::Allocation measure(const std::filesystem::path& path, fs::HiddenEntries hidden,
                           const std::stop_token& stop) const override {
        if (unreadable.contains(path)) return fs::Allocation{0, false};
        fs::Allocation result = DiskUsageReader::system().measure(path, hidden, stop);
        for (const auto& folder : unreadable) {
            if (!isBelow(folder, path)) continue;
            result.bytes -= DiskUsageReader::system().measure(folder, hidden, stop).bytes;
            result.complete = false;
        }
        return result;
    }

    fs::Allocation measureFiles(const std::vector<std::string>& files, const std::stop_token& stop) const override {
        std::vector<std::string> readable;
        bool complete = true;
        for (const auto& file : files) {
            bool hidden = false;
            for (const auto& folder : unreadable) hidden = hidden || isBelow(file, folder);
            if (hidden) {
                complete = false;
            } else {
                readable.push_back(file);
            }
        }
        fs::Allocation result = DiskUsageReader::system().measureFiles(readable, stop);
        result.complete = result.complete && complete;
        return result;
    }

private:
    // `inner` lies strictly inside `outer`.
    static bool isBelow(const std::filesystem::path& inner, const std::filesystem::path& outer) {
        const std::string in = inner.string();
        const std::string out = outer.string();
        return in.size() > out.size() + 1 && in.starts_with(out) && in[out.size()] == '/';
    }
};

}  // namespace quarn
