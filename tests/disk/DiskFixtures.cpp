/*
 * Builds on-disk fixtures inside a temporary folder for the disk scanner tests: macOS-style app
 * bundles and Library places, Linux programs, desktop entries and dpkg file lists, each file sized
 * in whole blocks. DiskTree owns the temporary folder and the Folders laid out under it, and every
 * builder writes through writeFile. scan runs a DiskScanner over exactly those Folders. entry and
 * itemAt then look up the results by id or by path suffix.
 */
#include "disk/DiskFixtures.h"

#include "platform/PropertyList.h"

namespace quarn::test {

void writeBlocks(const std::filesystem::path& file, int blocks) {
    // blocks is multiplied by the 64-bit blockBytes before the cast, so 3 blocks make a 12288-byte
    // file of 'x' characters.
    writeFile(file, std::string(static_cast<size_t>(blocks * blockBytes), 'x'));
}

// folders is laid out under tmp's path, which depends on tmp being declared before folders in
// DiskTree. The home folder is created up front so it exists even when a test adds nothing to it.
DiskTree::DiskTree() : folders(Folders::under(tmp.path())) {
    std::filesystem::create_directories(folders.home);
}

std::filesystem::path DiskTree::app(const std::filesystem::path& folder, const std::string& file,
                                    const AppSpec& spec) const {
    const auto bundle = folder / file;
    // CFBundleName is always written; the identifier and executable keys are written only when the
    // spec sets them.
    PlistValue::Dictionary info{{"CFBundleName", PlistValue::string(spec.name)}};
    if (spec.bundleID) info.emplace_back("CFBundleIdentifier", PlistValue::string(*spec.bundleID));
    if (spec.executable) info.emplace_back("CFBundleExecutable", PlistValue::string(*spec.executable));
    writeFile(bundle / "Contents" / "Info.plist", plist::toXML(PlistValue::dictionary(std::move(info))));
    // The executable file takes the spec's executable name, or "main" when none is set, and
    // carries the bundle's size in blocks.
    writeBlocks(bundle / "Contents" / "MacOS" / spec.executable.value_or("main"), spec.blocks);
    return bundle;
}

std::filesystem::path DiskTree::place(const std::filesystem::path& relative, int blocks) const {
    const auto folder = library(relative);
    writeBlocks(folder / "data", blocks);
    return folder;
}

std::filesystem::path DiskTree::home(const std::filesystem::path& relative, int blocks) const {
    const auto folder = folders.home / relative;
    writeBlocks(folder / "data", blocks);
    return folder;
}

std::filesystem::path DiskTree::program(const std::string& name, int blocks) const {
    const auto file = folders.root / "usr" / "bin" / name;
    writeBlocks(file, blocks);
    // The owner gets full access and the group gets read and execute, so the file is an executable
    // program.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
    return file;
}

void DiskTree::desktopEntry(const std::string& id, const std::string& name, const std::string& exec,
                            const std::string& extra) const {
    writeFile(folders.applicationSupport / "applications" / id,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
}

void DiskTree::package(const std::string& name, const std::vector<std::filesystem::path>& files) const {
    std::string list;
    for (const auto& file : files) list += file.string() + "\n";
    // Writes one path per line into the package's .list file under the dpkg database's info
    // folder.
    writeFile(folders.dpkgDatabase() / "info" / (name + ".list"), list);
}

std::vector<AppDiskUsage> DiskTree::scan(int64_t minimumOrphanBytes, bool includeSystemApps,
                                         const DiskUsageReader& reader) const {
    // No progress callback is passed.
    return DiskScanner(folders, PlistReader::system(), reader)
        .scan(DiskScanner::Options(includeSystemApps, minimumOrphanBytes), nullptr);
}

const AppDiskUsage* entry(const std::vector<AppDiskUsage>& usage, const std::string& id) {
    for (const auto& app : usage) {
        if (app.id == id) return &app;
    }
    return nullptr;
}

const DiskItem* itemAt(const AppDiskUsage& usage, const std::string& relative) {
    for (const auto& item : usage.items) {
        // The leading slash keeps a relative of "cache" from matching a path ending in "mycache".
        if (item.path.ends_with("/" + relative)) return &item;
    }
    return nullptr;
}

}  // namespace quarn::test
