/*
 * Lists Flatpak apps and snaps from their deployed files alone. flatpakRows walks the user's app
 * folder and then the system's, takes an app only when its active deployment has metadata, and
 * fills in its name and version from its exported desktop entry and its metainfo, or else from the
 * commit folder. snapRows reads each snap's current/meta/snap.yaml. Each listing draws all its
 * reads from one ReadBudget, so once that budget's file or byte allowance is spent the remaining
 * apps are left out. metainfoVersion and yamlValue are plain text scans, not XML or YAML parsers.
 */
#include "kit/snapshot/SandboxedApps.h"

#include <system_error>

#include "kit/support/FolderListing.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/ReadBudget.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

// A deployed commit is a long hash; its start tells versions apart.
constexpr std::size_t commitDigits = 12;

// Finds name="..." or name='...' where the name stands at the start of the tag or after
// whitespace, with no blanks around "=". For ` type="stable" version="1.2.0"`, the name "version"
// gives "1.2.0", while "subversion=" is passed over. A value whose quote never closes gives
// nothing.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        const bool starts = at == 0 || tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n';
        const size_t equals = at + name.size();
        if (starts && equals + 1 < tag.size() && tag[equals] == '=' && (tag[equals + 1] == '"' || tag[equals + 1] == '\'')) {
            const char quote = tag[equals + 1];
            const size_t end = tag.find(quote, equals + 2);
            if (end == std::string_view::npos) return std::nullopt;
            return std::string(tag.substr(equals + 2, end - equals - 2));
        }
        at = equals;
    }
    return std::nullopt;
}

// A desktop-entry-like file, read within `budget`.
std::optional<DesktopEntry> entryFile(const fsys::path& file, std::string_view firstGroup, ReadBudget& budget) {
    const auto text = budget.read(file, DesktopEntry::maxFileBytes);
    if (!text) return std::nullopt;
    return DesktopEntry::parse(*text, firstGroup);
}

// The app's name from its own exported desktop entry.
std::optional<std::string> flatpakName(const fsys::path& active, const std::string& id, ReadBudget& budget) {
    const auto entry =
        entryFile(active / "export" / "share" / "applications" / (id + ".desktop"), DesktopEntry::mainGroup, budget);
    if (!entry) return std::nullopt;
    return entry->localeString("Name", "");
}

// The three metainfo places are tried in order and the first version found wins. Failing that, the
// active link is resolved to its commit folder, and the first commitDigits characters of that
// folder's name are used.
std::optional<std::string> flatpakVersion(const fsys::path& active, const std::string& id, ReadBudget& budget) {
    const fsys::path share = active / "files" / "share";
    for (const auto& file : {share / "metainfo" / (id + ".metainfo.xml"), share / "metainfo" / (id + ".appdata.xml"),
                             share / "appdata" / (id + ".appdata.xml")}) {
        const auto xml = budget.read(file, SandboxedApps::maxMetadataBytes);
        if (!xml) continue;
        if (auto version = SandboxedApps::metainfoVersion(*xml)) return version;
    }
    std::error_code error;
    const fsys::path commit = fsys::canonical(active, error);
    if (error) return std::nullopt;
    return commit.filename().string().substr(0, commitDigits);
}

}  // namespace

SandboxedApps::SandboxedApps(Folders folders) : folders_(std::move(folders)) {}

// One budget spans both installations: once it is spent, the user loop breaks and the system loop
// stops at its first name. Once an installation has more than maxApps visible names, the rest are
// passed over without being read.
std::vector<AppSnapshotRow> SandboxedApps::flatpakRows() const {
    std::vector<AppSnapshotRow> rows;
    ReadBudget budget(maxListingFiles, maxListingBytes);
    for (const auto& installation : {folders_.userFlatpak(), folders_.systemFlatpak()}) {
        const fsys::path apps = installation / "app";
        std::size_t read = 0;
        for (const auto& id : listing::sortedNames(apps)) {
            if (budget.exhausted()) break;
            if (id.starts_with('.') || ++read > maxApps) continue;
            const fsys::path active = apps / id / "current" / "active";
            // Only a deployed app has metadata; a half-removed folder has none.
            const auto metadata = entryFile(active / "metadata", "Application", budget);
            if (!metadata) continue;
            AppSnapshotRow row;
            row.path = (apps / id).string();
            row.bundleID = id;
            row.name = flatpakName(active, id, budget).value_or(id);
            row.version = flatpakVersion(active, id, budget);
            row.source = "flatpak";
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<AppSnapshotRow> SandboxedApps::snapRows() const {
    std::vector<AppSnapshotRow> rows;
    const fsys::path snaps = folders_.snaps();
    std::size_t read = 0;
    ReadBudget budget(maxListingFiles, maxListingBytes);
    for (const auto& name : listing::sortedNames(snaps)) {
        if (budget.exhausted()) break;
        // /snap/bin holds the launchers, not a snap.
        if (name.starts_with('.') || name == "bin" || ++read > maxApps) continue;
        const auto yaml = budget.read(snaps / name / "current" / "meta" / "snap.yaml", maxMetadataBytes);
        if (!yaml) continue;
        AppSnapshotRow row;
        row.path = (snaps / name).string();
        // A snap.yaml without a name falls back to the folder name, which then also serves as the
        // bundleID; the version may stay empty.
        row.name = yamlValue(*yaml, "name").value_or(name);
        row.bundleID = row.name;
        row.version = yamlValue(*yaml, "version");
        row.source = "snap";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> SandboxedApps::metainfoVersion(std::string_view xml) {
    size_t at = 0;
    while ((at = xml.find("<release", at)) != std::string_view::npos) {
        const size_t after = at + 8;
        // "<releases>" opens the list; a release is "<release " with attributes.
        if (after >= xml.size() || (xml[after] != ' ' && xml[after] != '\t' && xml[after] != '\n')) {
            at = after;
            continue;
        }
        const size_t end = xml.find('>', after);
        if (end == std::string_view::npos) return std::nullopt;
        auto version = attribute(xml.substr(after, end - after), "version");
        // A release tag without a non-empty version is passed over for the next one; a tag with no
        // closing ">" ends the search with nothing.
        if (version && !version->empty()) return version;
        // Nothing inside this tag starts another release: the search goes on
        // past its end, so every byte is looked at once, however the file
        // repeats "<release ".
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> SandboxedApps::yamlValue(std::string_view yaml, std::string_view key) {
    for (const auto line : text::split(yaml, '\n')) {
        // A line matches only if it starts with the key at column 0 and ":" follows at once, so
        // indented keys do not match and "name-x:" does not match "name". The first match decides:
        // an empty value gives nothing, even if a later line has the same key.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
        std::string_view value = text::trim(line.substr(key.size() + 1));
        // `version: '1.2'` gives 1.2, while a quote without its pair is kept.
        if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace quarn
