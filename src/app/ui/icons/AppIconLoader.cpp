/*
 * Finds and decodes an application icon by name, following the freedesktop icon theme layout.
 * IconThemes::read walks the chosen theme and its Inherits chain, reads each index.theme into a
 * list of sized folders, and adds hicolor last. eachCandidate then orders each theme's folders by
 * how close they are to the requested pixel size and offers every existing png, svg or xpm file to
 * a callback until the callback takes one, with the pixmap folders tried after all themes. load
 * takes the first file that decodes. Files are read only through readRegularFile, which refuses
 * any file that resolves outside a given folder, is not a regular file, or is too large.
 */
#include "app/ui/icons/AppIconLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "app/ui/components/QtText.h"
#include "app/ui/icons/SvgIcon.h"
#include "platform/Folders.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

// This is also the order in which files are tried inside one folder, so a png comes before an svg
// of the same name.
constexpr const char* imageSuffixes[] = {"png", "svg", "xpm"};
constexpr const char* hicolor = "hicolor";

// The suffix check ignores case, so "Icon.PNG" counts.
bool hasImageSuffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::any_of(std::begin(imageSuffixes), std::end(imageSuffixes),
                       [&](const char* allowed) { return suffix == QLatin1String(allowed); });
}

// "firefox.png" names the icon "firefox": some entries add the suffix.
QString withoutImageSuffix(const QString& name) {
    // Example: "firefox.png" gives "firefox" and "game.SVG" gives "game"; at most one suffix is
    // removed, and other names come back unchanged.
    for (const char* suffix : imageSuffixes) {
        const QString dotted = QLatin1Char('.') + QLatin1String(suffix);
        if (name.endsWith(dotted, Qt::CaseInsensitive)) return name.left(name.size() - dotted.size());
    }
    return name;
}

// Whether anything is at `path`, without following a link or opening it.
bool exists(const QString& path) {
    std::error_code error;
    // A dangling link still counts as present, and any error while reading the entry counts as
    // absent.
    return stdfs::symlink_status(path.toStdString(), error).type() != stdfs::file_type::not_found && !error;
}

// One folder of a theme and the sizes it serves, as its index.theme says.
struct ThemeFolder {
    QString path;  // below the theme, such as "48x48/apps"
    // Threshold is the default, kept when the index gives no Type or one it does not know.
    enum class Type { fixed, scalable, threshold } type = Type::threshold;
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;

    // How far the folder's sizes are from `pixels`, in pixels; 0 fits.
    int distance(int pixels) const {
        // All bounds are multiplied by scale. Example for 64 pixels: a Fixed 48 folder is 16 away;
        // a Threshold 48 folder with threshold 2 covers 46 to 50 and is 14 away; a Scalable folder
        // with MinSize 1 and MaxSize 256 is 0 away.
        const int s = size * scale;
        switch (type) {
            case Type::fixed: return std::abs(s - pixels);
            case Type::scalable:
                if (pixels < minSize * scale) return minSize * scale - pixels;
                if (pixels > maxSize * scale) return pixels - maxSize * scale;
                return 0;
            case Type::threshold:
                if (pixels < (size - threshold) * scale) return (size - threshold) * scale - pixels;
                if (pixels > (size + threshold) * scale) return pixels - (size + threshold) * scale;
                return 0;
        }
        // Reached only if type holds a value outside the three enumerators.
        return std::abs(s - pixels);
    }
    // Larger icons shrink better than small ones grow.
    int largest() const { return (type == Type::scalable ? maxSize : size) * scale; }
    friend bool operator==(const ThemeFolder&, const ThemeFolder&) = default;
};

// Folders are kept in the order the index lists them (Directories, then ScaledDirectories not
// already listed), next to the names of the parent themes.
struct Theme {
    std::vector<ThemeFolder> folders;
    QStringList inherits;
    friend bool operator==(const Theme&, const Theme&) = default;
};

// The groups and keys of an index.theme; later duplicates are ignored.
std::map<QString, std::map<QString, QString>> parseGroups(const QByteArray& bytes) {
    // Lines before the first group heading, comments, and lines with no '=' or with '=' first are
    // all dropped. try_emplace keeps the first value of a repeated key within a group.
    std::map<QString, std::map<QString, QString>> groups;
    QString group;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // The brackets are stripped, so "[48x48/apps]" names the group "48x48/apps".
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty()) continue;
        groups[group].try_emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

// Splits on commas, trims each item and drops empty ones, so "a, ,b" gives a and b; a missing key
// gives an empty list.
QStringList listValue(const std::map<QString, QString>& keys, const char* key) {
    const auto found = keys.find(QLatin1String(key));
    if (found == keys.end()) return {};
    QStringList list;
    for (const QString& part : found->second.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (!item.isEmpty()) list.append(item);
    }
    return list;
}

// A missing key, a non-number or a negative number all give the fallback.
int intValue(const std::map<QString, QString>& keys, const char* key, int fallback) {
    const auto found = keys.find(QLatin1String(key));
    if (found == keys.end()) return fallback;
    bool ok = false;
    const int value = found->second.toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

// A folder below a theme: relative, without ".." or hidden parts.
bool isPlainSubfolder(const QString& path) {
    // Example: "48x48/apps" passes, while "/usr", "../x", "a//b" and ".hidden/apps" fail.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString& part) { return part.isEmpty() || part.startsWith(QLatin1Char('.')); });
}

Theme parseTheme(const QByteArray& bytes) {
    const auto groups = parseGroups(bytes);
    Theme theme;
    const auto head = groups.find(QStringLiteral("Icon Theme"));
    // An index without an "Icon Theme" group yields a theme with no folders and no parents, and
    // that empty theme is still returned.
    if (head == groups.end()) return theme;
    theme.inherits = listValue(head->second, "Inherits");
    QStringList names = listValue(head->second, "Directories");
    // A folder named in both lists is kept once.
    for (const QString& scaled : listValue(head->second, "ScaledDirectories")) {
        if (!names.contains(scaled)) names.append(scaled);
    }
    for (const QString& name : names) {
        const auto group = groups.find(name);
        // A folder that is listed but has no group of its own, or whose name could lead out of the
        // theme folder, is skipped.
        if (group == groups.end() || !isPlainSubfolder(name)) continue;
        ThemeFolder folder;
        folder.path = name;
        folder.size = intValue(group->second, "Size", 0);
        // Size is required: a missing, zero or invalid Size drops the folder.
        if (folder.size <= 0) continue;
        folder.scale = std::max(1, intValue(group->second, "Scale", 1));
        // MinSize and MaxSize default to Size, so a Scalable folder without them serves one size
        // only.
        folder.minSize = intValue(group->second, "MinSize", folder.size);
        folder.maxSize = intValue(group->second, "MaxSize", folder.size);
        folder.threshold = intValue(group->second, "Threshold", 2);
        const auto type = group->second.find(QStringLiteral("Type"));
        const QString typeName = type == group->second.end() ? QString() : type->second;
        if (typeName == QLatin1String("Fixed")) {
            folder.type = ThemeFolder::Type::fixed;
        } else if (typeName == QLatin1String("Scalable")) {
            folder.type = ThemeFolder::Type::scalable;
        }
        theme.folders.push_back(folder);
    }
    return theme;
}

// hicolor's folders for apps, for a tree that carries no index.theme of it.
Theme builtInHicolor() {
    Theme theme;
    // Fields in declaration order: path, type, size, scale, minSize, maxSize, threshold. The
    // scalable folder serves 1 to 256 pixels, and each sized folder is a Threshold folder of its
    // own size with threshold 2.
    theme.folders.push_back({QStringLiteral("scalable/apps"), ThemeFolder::Type::scalable, 128, 1, 1, 256, 2});
    for (int size : {512, 256, 192, 128, 96, 72, 64, 48, 36, 32, 24, 22, 16}) {
        theme.folders.push_back(
            {QStringLiteral("%1x%1/apps").arg(size), ThemeFolder::Type::threshold, size, 1, size, size, 2});
    }
    return theme;
}

}  // namespace

// Descriptions parsed, by file, with the state of the file when it was read.
struct IconThemes::Descriptions {
    // Keyed by the index.theme path; the stored FileState must equal the file's current one before
    // the parsed theme is reused.
    std::map<QString, std::pair<fs::FileState, Theme>> parsed;
};

namespace {

// The theme's description from the first theme folder that has one; one
// parsed before (`kept`) while its file is unchanged.
std::optional<Theme> readTheme(const QString& name, const IconSearch& search, IconThemes::Descriptions* kept) {
    // Roots are tried in search order, so the first root holding an index.theme for the name
    // supplies it.
    for (const QString& root : search.themeFolders) {
        const QString folder = root + QLatin1Char('/') + name;
        const QString index = folder + QStringLiteral("/index.theme");
        if (!exists(index)) continue;
        // When the file state is unavailable, the file is still read, but kept is neither checked
        // nor updated.
        const auto state = fs::fileState(stdfs::path(QFile::encodeName(index).toStdString()));
        if (kept != nullptr && state) {
            const auto found = kept->parsed.find(index);
            if (found != kept->parsed.end() && found->second.first == *state) return found->second.second;
        }
        // The index is read only if it resolves inside the theme's own folder.
        if (const auto bytes = AppIconLoader::readRegularFile(index, folder, AppIconLoader::maxThemeFileBytes)) {
            Theme theme = parseTheme(*bytes);
            if (kept != nullptr && state) kept->parsed.insert_or_assign(index, std::make_pair(*state, theme));
            return theme;
        }
    }
    // Only hicolor falls back to the built-in folders when no root has its index; any other theme
    // without an index is absent.
    if (name == QLatin1String(hicolor)) return builtInHicolor();
    return std::nullopt;
}

bool isThemeName(const QString& name) {
    // Rejects names that could reach another folder: an empty name, one with a slash, or one that
    // starts with a dot.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'));
}

// Takes folders of a theme from what is left of `budget`.
void keepWithin(Theme& theme, int& budget) {
    // Example: with a budget of 10, a theme of 14 folders keeps its first 10 and leaves the budget
    // at 0; a theme of 4 leaves 6.
    if (static_cast<int>(theme.folders.size()) > budget) theme.folders.resize(static_cast<size_t>(budget));
    budget -= static_cast<int>(theme.folders.size());
}

// The folder a link from an icon may lead into: the data folder that holds
// the icon or pixmap folder (packages link their theme icons to files under
// /usr/share/<package>), or ~/.icons itself. Nothing outside it is read.
QString linkBoundary(const QString& iconFolder) {
    // Examples: "/usr/share/icons" and "/usr/share/pixmaps" both give "/usr/share", and "~/.icons"
    // stays as it is; any other folder is its own boundary.
    if (iconFolder.endsWith(QLatin1String("/.icons"))) return iconFolder;
    for (const QLatin1String tail : {QLatin1String("/icons"), QLatin1String("/pixmaps")}) {
        if (iconFolder.endsWith(tail)) return iconFolder.chopped(tail.size());
    }
    return iconFolder;
}

}  // namespace

// Themes in the order they were read: the chosen theme, then its parents depth first, with hicolor
// last.
struct IconThemes::Chain {
    std::vector<std::pair<QString, Theme>> themes;
    friend bool operator==(const Chain&, const Chain&) = default;
};

namespace {

// Hands `take` each file that may hold the icon, best first, of the
// watched folders `visit` accepts, until it takes one (returns true); true
// when one was taken. Whether each folder exists is looked up in `presence`
// when given, and kept there.
bool eachCandidate(const QString& name, int pixels, const IconThemes& themes, const IconThemes::Chain& chain,
                   const AppIconLoader::Visit& visit, const AppIconLoader::Take& take,
                   AppIconLoader::FolderPresence* presence) {
    using Place = AppIconLoader::Place;
    const IconSearch& search = themes.search();
    if (name.isEmpty()) return false;
    // An absolute name is the file itself, bounded by its own folder and offered with a default
    // Place; it must carry an image suffix.
    if (name.startsWith(QLatin1Char('/'))) {
        return hasImageSuffix(name) && exists(name) && take({name, QFileInfo(name).path()}, Place{});
    }
    // Relative names containing a slash, and names that are empty or hidden once the suffix is
    // removed, find nothing.
    if (name.contains(QLatin1Char('/'))) return false;
    const QString base = withoutImageSuffix(name);
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) return false;

    // The icon's files in `folder`, each kept from leading out of `boundary` through a link.
    const auto add = [&](const QString& folder, const QString& boundary, Place place) {
        // With presence given, a folder missing on disk is remembered, so later lookups skip its
        // three file checks.
        if (presence != nullptr) {
            auto known = presence->find(folder);
            if (known == presence->end()) known = presence->insert(folder, exists(folder));
            if (!*known) return false;
        }
        for (const char* suffix : imageSuffixes) {
            const QString path = folder + QLatin1Char('/') + base + QLatin1Char('.') + QLatin1String(suffix);
            if (exists(path) && take({path, boundary}, place)) return true;
            // The Place records which suffix was offered: 0 for png, 1 for svg, 2 for xpm.
            ++place.suffix;
        }
        return false;
    };
    const int roots = static_cast<int>(search.themeFolders.size());
    const int themeCount = static_cast<int>(chain.themes.size());
    for (int t = 0; t < themeCount; ++t) {
        std::vector<bool> visited(static_cast<size_t>(roots));
        // visit is asked about every root; a theme for which no root is wanted is skipped
        // entirely.
        for (int r = 0; r < roots; ++r) visited[static_cast<size_t>(r)] = visit(t, r);
        if (std::none_of(visited.begin(), visited.end(), [](bool v) { return v; })) continue;
        const auto& [themeName, theme] = chain.themes[static_cast<size_t>(t)];
        // The closest sizes first; of two as close, a drawn size before a
        // scalable drawing (made for that size), then the larger.
        std::vector<const ThemeFolder*> folders;
        folders.reserve(theme.folders.size());
        for (const ThemeFolder& folder : theme.folders) folders.push_back(&folder);
        // Example for 64 pixels with the built-in hicolor: 64x64 (distance 0), then scalable/apps
        // (0, but scalable), then 72x72 (6), then 48x48 (14). The stable sort keeps the index
        // order for full ties.
        std::stable_sort(folders.begin(), folders.end(), [pixels](const ThemeFolder* a, const ThemeFolder* b) {
            const int da = a->distance(pixels);
            const int db = b->distance(pixels);
            if (da != db) return da < db;
            const bool sa = a->type == ThemeFolder::Type::scalable;
            const bool sb = b->type == ThemeFolder::Type::scalable;
            // Returning sb puts the non-scalable folder first when only one of the two is
            // scalable.
            if (sa != sb) return sb;
            return a->largest() > b->largest();
        });
        // Folder rank is the outer loop, so a close size in any wanted root beats a farther size
        // in the first root.
        for (int f = 0; f < static_cast<int>(folders.size()); ++f) {
            for (int r = 0; r < roots; ++r) {
                if (!visited[static_cast<size_t>(r)]) continue;
                const QString& root = search.themeFolders[r];
                // The Place holds the theme index, the folder's rank after sorting, the root index
                // and the suffix, which starts at 0.
                if (add(root + QLatin1Char('/') + themeName + QLatin1Char('/') + folders[static_cast<size_t>(f)]->path,
                        linkBoundary(root), Place{t, f, r, 0})) {
                    return true;
                }
            }
        }
    }
    // Pixmap folders come after every theme; visit sees them as theme indexes counting on from
    // themeCount, always with root 0.
    for (int p = 0; p < static_cast<int>(search.pixmapFolders.size()); ++p) {
        if (!visit(themeCount + p, 0)) continue;
        const QString& folder = search.pixmapFolders[p];
        if (add(folder, linkBoundary(folder), Place{themeCount + p, 0, 0, 0})) return true;
    }
    return false;
}

// Wants every theme and every root.
bool visitAll(int /*theme*/, int /*root*/) { return true; }

}  // namespace

// themeFolders starts with ~/.icons when a home is given, then each data folder's icons;
// pixmapFolders follow the data folders in order.
IconSearch IconSearch::under(const QStringList& dataFolders, const QString& theme, const QString& home) {
    IconSearch search;
    search.theme = theme;
    if (!home.isEmpty()) search.themeFolders.append(home + QStringLiteral("/.icons"));
    for (const QString& folder : dataFolders) {
        search.themeFolders.append(folder + QStringLiteral("/icons"));
        search.pixmapFolders.append(folder + QStringLiteral("/pixmaps"));
    }
    return search;
}

IconSearch IconSearch::current() {
    const Folders folders = Folders::current();
    // applicationSupport is searched before the data dirs.
    QStringList data{q(folders.applicationSupport.string())};
    for (const auto& folder : folders.dataDirs) data.append(q(folder.string()));
    return under(data, QIcon::themeName(), q(folders.home.string()));
}

std::shared_ptr<IconThemes::Descriptions> IconThemes::keptDescriptions() { return std::make_shared<Descriptions>(); }

IconThemes IconThemes::read(const IconSearch& search, Descriptions* kept) {
    auto chain = std::make_shared<Chain>();
    QStringList seen;
    int looked = 0;
    int budget = AppIconLoader::maxThemeFolders;
    const auto visit = [&](const auto& self, const QString& name, int depth) -> void {
        // Each name is read at most once, so cycles in Inherits end here, as do unusable names and
        // chains deeper than maxThemeDepth.
        if (depth > AppIconLoader::maxThemeDepth || !isThemeName(name) || seen.contains(name)) return;
        // hicolor is skipped wherever it is inherited and added once after the walk.
        if (name == QLatin1String(hicolor)) return;  // always last
        // looked counts every name tried, including ones with no index, so missing themes also use
        // up maxThemes.
        if (looked >= AppIconLoader::maxThemes || budget <= 0) return;
        ++looked;
        seen.append(name);
        auto theme = readTheme(name, search, kept);
        if (!theme) return;
        // The budget counts folders across all themes except hicolor; once it is spent, no further
        // parents are read.
        keepWithin(*theme, budget);
        const QStringList parents = theme->inherits;
        chain->themes.emplace_back(name, std::move(*theme));
        // The parents are copied before *theme is moved into the chain. The walk is depth first,
        // so a parent's own parents come before the next parent.
        for (const QString& parent : parents) self(self, parent, depth + 1);
    };
    visit(visit, search.theme, 0);
    if (auto theme = readTheme(QLatin1String(hicolor), search, kept)) {
        // hicolor gets a full budget of its own, whatever the other themes used.
        int own = AppIconLoader::maxThemeFolders;
        keepWithin(*theme, own);
        chain->themes.emplace_back(QLatin1String(hicolor), std::move(*theme));
    }
    IconThemes themes;
    themes.search_ = search;
    themes.chain_ = std::move(chain);
    return themes;
}

QStringList IconThemes::names() const {
    QStringList names;
    if (chain_) {
        for (const auto& theme : chain_->themes) names.append(theme.first);
    }
    return names;
}

// One state for each theme under each root, theme by theme, then one for each root and one for
// each pixmap folder.
IconThemes::FolderStamps IconThemes::folderStamps() const {
    FolderStamps stamps;
    const auto stamp = [](const QString& folder) {
        return fs::fileState(std::filesystem::path(QFile::encodeName(folder).toStdString()));
    };
    const QStringList themes = names();
    for (const QString& theme : themes) {
        for (const QString& root : search_.themeFolders) stamps.themes.push_back(stamp(root + QLatin1Char('/') + theme));
    }
    for (const QString& root : search_.themeFolders) stamps.roots.push_back(stamp(root));
    for (const QString& folder : search_.pixmapFolders) stamps.pixmaps.push_back(stamp(folder));
    return stamps;
}

// A missing chain compares as an empty one.
bool IconThemes::sameSearch(const IconThemes& other) const {
    const Chain none;
    return search_.theme == other.search_.theme && search_.themeFolders == other.search_.themeFolders &&
           search_.pixmapFolders == other.search_.pixmapFolders &&
           (chain_ ? *chain_ : none) == (other.chain_ ? *other.chain_ : none);
}

// Counts the folders that remain after the budget was applied.
int IconThemes::folderCount() const {
    int count = 0;
    if (chain_) {
        for (const auto& theme : chain_->themes) count += static_cast<int>(theme.second.folders.size());
    }
    return count;
}

// Without a chain, only absolute names and the pixmap folders can be found.
bool AppIconLoader::search(const QString& name, int pixels, const IconThemes& themes, const Visit& visit,
                           const Take& take, FolderPresence* folders) {
    const IconThemes::Chain none;
    return eachCandidate(name, pixels, themes, themes.chain_ ? *themes.chain_ : none, visit, take, folders);
}

std::vector<AppIconLoader::Candidate> AppIconLoader::candidates(const QString& name, int pixels,
                                                                const IconThemes& themes) {
    std::vector<Candidate> found;
    // take always returns false, so every existing file in every folder is collected, best first.
    search(name, pixels, themes, visitAll, [&](const Candidate& candidate, const Place&) {
        found.push_back(candidate);
        return false;
    });
    return found;
}

std::vector<AppIconLoader::Candidate> AppIconLoader::candidates(const QString& name, int pixels,
                                                                const IconSearch& search) {
    // Reads the theme chain for this one lookup.
    return candidates(name, pixels, IconThemes::read(search));
}

std::optional<QByteArray> AppIconLoader::readRegularFile(const QString& path, const QString& folder,
                                                         int64_t maxBytes) {
    std::error_code error;
    // Both paths have their links resolved, and the file must end up below the folder. Example:
    // with folder /usr/share, a file resolving to /usr/share/app/icon.png gives "app/icon.png" and
    // is read; one resolving to /opt/x.png gives "../../opt/x.png" and is refused.
    const stdfs::path inside = stdfs::canonical(folder.toStdString(), error);
    if (error) return std::nullopt;
    const stdfs::path file = stdfs::canonical(path.toStdString(), error);
    if (error) return std::nullopt;
    const stdfs::path relative = file.lexically_relative(inside);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;

    // Without waiting: a FIFO or a device opens at once and is refused below.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    // The open uses O_NOFOLLOW, so it fails if the final part of the resolved path is a link.
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // fstat checks the opened file itself: only regular files of at most maxBytes go on.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    // The buffer is one byte larger than the limit, so a file that grew is seen when total passes
    // maxBytes.
    bytes.resize(static_cast<qsizetype>(maxBytes) + 1);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        // An interrupted read is retried; any other error or the end of the file stops the loop.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += got;
    }
    ::close(fd);
    // A file that grew past the limit while being read is refused too.
    if (total > maxBytes) return std::nullopt;
    bytes.resize(total);
    return bytes;
}

IconDecoder::Decoded AppIconLoader::decode(const Candidate& candidate, int pixels, IconDecoder& decoder) {
    // A size of zero or less, or a path without an image suffix, decodes nothing.
    if (pixels <= 0 || !hasImageSuffix(candidate.path)) return {};
    const auto bytes = readRegularFile(candidate.path, candidate.folder, maxFileBytes);
    if (!bytes || bytes->isEmpty()) return {};
    // The suffix alone picks the decoder.
    return draw(*bytes, QFileInfo(candidate.path).suffix().toLower(), pixels, decoder);
}

IconDecoder::Decoded AppIconLoader::draw(const QByteArray& bytes, const QString& format, int pixels,
                                         IconDecoder& decoder) {
    // Only the format the name promises: no other decoder sees the bytes.
    if (format == QLatin1String("png")) return decoder.decode(icon_worker::Kind::png, bytes, pixels);
    if (format == QLatin1String("xpm")) return decoder.decode(icon_worker::Kind::xpm, bytes, pixels);
    if (format != QLatin1String("svg")) return {};
    // Checked here and drawn from this very text: the worker gets no file name.
    const auto text = svg_icon::text(bytes);
    if (!text || !svg_icon::isSelfContained(*text)) return {};
    // The worker receives the checked text as raw UTF-16 code units, two bytes each.
    const QByteArray utf16(reinterpret_cast<const char*>(text->utf16()), text->size() * 2);
    return decoder.decode(icon_worker::Kind::svg, utf16, pixels);
}

QImage AppIconLoader::load(const QString& name, int pixels, const IconThemes& themes, IconDecoder& decoder) {
    // The search stops at the first file that decodes: an icon found in a
    // folder of a close size leaves the other folders unvisited.
    QImage image;
    search(name, pixels, themes, visitAll, [&](const Candidate& candidate, const Place&) {
        image = decode(candidate, pixels, decoder).image;
        // Returning true ends the search; a file that doesn't decode lets it go on to the next
        // candidate.
        return !image.isNull();
    });
    return image;
}

QImage AppIconLoader::load(const QString& name, int pixels, const IconSearch& search, IconDecoder& decoder) {
    // Reads the theme chain for this one load.
    return load(name, pixels, IconThemes::read(search), decoder);
}

}  // namespace quarn
