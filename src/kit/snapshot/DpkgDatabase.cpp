#include "kit/snapshot/DpkgDatabase.h"

#include <unordered_set>

#include "kit/support/FolderListing.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

constexpr std::string_view listSuffix = ".list";

// The last word of "install ok installed" / "hold ok installed".
bool isInstalledState(std::string_view status) {
    status = text::trim(status);
    const size_t blank = status.find_last_of(' ');
    return (blank == std::string_view::npos ? status : status.substr(blank + 1)) == "installed";
}

}  // namespace

DpkgDatabase::DpkgDatabase(Folders folders) : folders_(std::move(folders)) {}

std::vector<DpkgPackage> DpkgDatabase::parseStatus(std::string_view text, std::size_t limit) {
    std::vector<DpkgPackage> packages;
    DpkgPackage current;
    bool installed = false;
    // A stanza is kept only if it has an installed status, a name and a version, and the state is
    // reset either way so no field carries into the next stanza.
    const auto finish = [&] {
        if (installed && !current.name.empty() && !current.version.empty()) packages.push_back(current);
        current = DpkgPackage{};
        installed = false;
    };
    size_t position = 0;
    // The <= gives a text ending in "\n" one last empty line, and that line closes the final
    // stanza; reaching `limit` ends the scan, so a limit of 0 reads nothing.
    while (position <= text.size() && packages.size() < limit) {
        const size_t end = std::min(text.find('\n', position), text.size());
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (text::trim(line).empty()) {
            finish();
            continue;
        }
        // Continuation lines are skipped, so a colon inside a Description body is never read as a
        // field.
        if (line.starts_with(' ') || line.starts_with('\t')) continue;  // a continuation line
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view field = line.substr(0, colon);
        const std::string_view value = text::trim(line.substr(colon + 1));
        if (field == "Package") {
            current.name = std::string(value);
        } else if (field == "Version") {
            current.version = std::string(value);
        } else if (field == "Architecture") {
            current.architecture = std::string(value);
        } else if (field == "Multi-Arch") {
            current.multiArchSame = value == "same";
        } else if (field == "Status") {
            installed = isInstalledState(value);
        }
    }
    // Closes a last stanza that has no newline after it, unless the limit has already been
    // reached.
    if (packages.size() < limit) finish();
    return packages;
}

std::vector<DpkgPackage> DpkgDatabase::installed(std::size_t limit) const {
    // One byte more than the maximum is asked for, so a longer result shows that the file was cut.
    auto text = fs::readRegularFileStart(folders_.dpkgDatabase() / "status", maxStatusBytes + 1);
    if (!text) return {};
    if (text->size() > maxStatusBytes) {
        // Cut short: the stanza the cut runs through is not whole, and might
        // show a version cut in half.
        text->resize(maxStatusBytes);
        // Keeps the text up to the first newline of the last blank line: "A\n\nB..." keeps "A\n",
        // and with no blank line at all nothing is kept.
        const size_t lastBreak = text->rfind("\n\n");
        text->resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    }
    return parseStatus(*text, limit);
}

std::filesystem::path DpkgDatabase::listFile(const DpkgPackage& package) const {
    return folders_.dpkgDatabase() / "info" / (package.listName() + std::string(listSuffix));
}

// Duplicate paths count once. Lists are read in name order, a path keeps the first package that
// lists it, and the scan stops once every distinct path has an owner.
std::unordered_map<std::string, std::string> DpkgDatabase::owners(const std::vector<std::string>& paths) const {
    std::unordered_map<std::string, std::string> found;
    std::unordered_set<std::string_view> wanted(paths.begin(), paths.end());
    if (wanted.empty()) return found;
    const auto info = folders_.dpkgDatabase() / "info";
    for (const auto& name : listing::sortedNames(info)) {
        if (!name.ends_with(listSuffix)) continue;
        const auto content = fs::readRegularFile(info / name, maxListBytes);
        if (!content) continue;
        std::string package = name.substr(0, name.size() - listSuffix.size());
        package = package.substr(0, package.find(':'));  // name:arch lists belong to the package name
        for (const auto line : text::split(*content, '\n')) {
            if (!wanted.contains(line) || found.contains(std::string(line))) continue;
            found.emplace(std::string(line), package);
        }
        if (found.size() == wanted.size()) break;
    }
    return found;
}

std::vector<std::string> DpkgDatabase::files(const std::string& package) const {
    std::vector<std::string> paths;
    // A name with a "/" or a ":" would reach another file than the package's list.
    if (package.empty() || package.find_first_of("/:") != std::string::npos || package.starts_with('.')) return paths;
    const auto info = folders_.dpkgDatabase() / "info";
    const auto addList = [&](const std::filesystem::path& list) {
        const auto content = fs::readRegularFile(list, maxListBytes);
        if (!content) return false;
        for (const auto line : text::split(*content, '\n')) {
            if (line.starts_with('/')) paths.emplace_back(line);
        }
        return true;
    };
    // When the plain list can be read, the name:arch lists are not looked at; otherwise the paths
    // of each of them are appended in name order. Only lines starting with "/" are kept.
    if (addList(info / (package + std::string(listSuffix)))) return paths;
    const std::string archPrefix = package + ":";
    for (const auto& name : listing::sortedNames(info)) {
        if (name.starts_with(archPrefix) && name.ends_with(listSuffix)) addList(info / name);
    }
    return paths;
}

}  // namespace quarn
