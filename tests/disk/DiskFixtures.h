// Fixture trees for the disk tests: a temporary home and root with app
// bundles, Library folders and files of chosen sizes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/disk/DiskScanner.h"
#include "platform/Folders.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

// Files are written in whole blocks so that they are never stored inline or
// as holes, whatever the file system.
inline constexpr int64_t blockBytes = 4096;

// Writes a file of `blocks` blocks of data, creating missing folders.
void writeBlocks(const std::filesystem::path& file, int blocks);

struct AppSpec {
    std::optional<std::string> bundleID;    // CFBundleIdentifier; absent leaves it out
    std::string name;                       // CFBundleName
    std::optional<std::string> executable;  // CFBundleExecutable
    int blocks = 1;                         // size of the bundle's executable
};

class DiskTree {
public:
    DiskTree();

    // An app bundle at `folder`/`file` with an Info.plist and an executable.
    std::filesystem::path app(const std::filesystem::path& folder, const std::string& file, const AppSpec& spec) const;
    // ~/Library/`relative`/data: one file of `blocks` blocks (a folder of that size).
    std::filesystem::path place(const std::filesystem::path& relative, int blocks = 1) const;
    std::filesystem::path library(const std::filesystem::path& relative) const { return folders.userLibrary() / relative; }

    // A Linux home: ~/`relative`/data of `blocks` blocks (a folder of that size).
    std::filesystem::path home(const std::filesystem::path& relative, int blocks = 1) const;
    // An executable of `blocks` blocks on the search path (the root's /usr/bin).
    std::filesystem::path program(const std::string& name, int blocks = 1) const;
    // A desktop entry in the user's applications folder: Type, `name` and
    // `exec`, then `extra` lines.
    void desktopEntry(const std::string& id, const std::string& name, const std::string& exec,
                      const std::string& extra = "") const;
    // The file list of an installed Debian package.
    void package(const std::string& name, const std::vector<std::filesystem::path>& files) const;

    std::vector<AppDiskUsage> scan(int64_t minimumOrphanBytes = 0, bool includeSystemApps = false,
                                   const DiskUsageReader& reader = DiskUsageReader::system()) const;

    TempDir tmp;
    Folders folders;
};

// The entry with this id; null when there is none.
const AppDiskUsage* entry(const std::vector<AppDiskUsage>& usage, const std::string& id);
// The item whose path ends with "/" + `relative`; null when there is none.
const DiskItem* itemAt(const AppDiskUsage& usage, const std::string& relative);

}  // namespace quarn::test
