// Finds and decodes the icon a desktop entry names, off the GUI thread.
// Icon names and icon folders come from files any program may install, so
// every candidate, from the icon theme or the fallback folders, is checked
// before a byte of it is decoded: a regular file (never a FIFO or a device:
// it is opened without waiting and checked on the open file), not reached
// through a link out of its folder, at most 2 MiB, and for an SVG a text
// that refers to nothing outside itself (SvgIcon.h). The bytes checked are
// decoded by the icon worker (IconDecoder.h), under the system's limits,
// at the size drawn; this process never decodes them itself.
// Safe on any thread; blocks only on reading small regular files and on
// the worker's answer, which has a deadline.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <QStringList>

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/icons/IconDecoder.h"
#include "platform/FileSystem.h"

namespace quarn {

// Where icons are looked up: read once on the GUI thread, used on the loader's.
struct IconSearch {
    QString theme;             // the desktop's icon theme; hicolor is searched after it and its parents
    QStringList themeFolders;  // folders holding icon themes: ~/.icons, then <data folder>/icons
    QStringList pixmapFolders; // the fallback: <data folder>/pixmaps

    // For data folders (each holding icons/ and pixmaps/), most important first.
    static IconSearch under(const QStringList& dataFolders, const QString& theme = {},
                            const QString& home = {});
    // This user's: ~/.icons, $XDG_DATA_HOME, $XDG_DATA_DIRS and the desktop's
    // theme. Call on the GUI thread (the theme comes from the platform).
    static IconSearch current();
};

// The themes an icon is looked up in, each theme's index.theme read once,
// here: the desktop's theme, the themes it inherits (depth first, each
// once), then hicolor. Bounded in total, whatever the themes declare: at
// most AppIconLoader::maxThemes themes looked for and maxThemeFolders of
// their folders; hicolor, always searched last, brings at most
// maxThemeFolders of its own. Safe to share between threads once read.
class IconThemes {
public:
    // Descriptions read before, kept by file and its state: a read with them
    // parses only the descriptions whose file changed since.
    struct Descriptions;
    static std::shared_ptr<Descriptions> keptDescriptions();
    static IconThemes read(const IconSearch& search, Descriptions* kept = nullptr);

    const IconSearch& search() const { return search_; }
    // The themes searched, in order; hicolor last.
    QStringList names() const;
    // Their folders searched, in all.
    int folderCount() const;

    // The state of the folders whose change means that themes or icons were
    // installed, removed or updated, as desktops notice it: each folder
    // holding themes, each of these themes' own folders in it (installers
    // touch it, and the icon cache is written there), and the pixmaps
    // folders. One status read of each, a few dozen in all; nothing is
    // listed or opened.
    // Equal stamps: nothing was added to a folder, removed from it, renamed
    // in it or touched (absent: no such folder).
    struct FolderStamps {
        // Of each theme searched (in order) in each folder holding themes:
        // [theme * themeFolders + folder].
        std::vector<std::optional<fs::FileState>> themes;
        std::vector<std::optional<fs::FileState>> roots;    // of each folder holding themes
        std::vector<std::optional<fs::FileState>> pixmaps;  // of each pixmaps folder
        friend bool operator==(const FolderStamps&, const FolderStamps&) = default;
    };
    FolderStamps folderStamps() const;
    // Whether `other` searches the same folders for the same themes, read the same.
    bool sameSearch(const IconThemes& other) const;

    struct Chain;

private:
    friend class AppIconLoader;
    IconSearch search_;
    std::shared_ptr<const Chain> chain_;
};

class AppIconLoader {
public:
    // Larger icon files are never read.
    static constexpr int64_t maxFileBytes = 2 * 1024 * 1024;
    // Larger theme descriptions (index.theme) are not read.
    static constexpr int64_t maxThemeFileBytes = 256 * 1024;
    // Themes inherited through more steps are not searched.
    static constexpr int maxThemeDepth = 8;
    // At most so many themes are looked for before hicolor, inherited ones included.
    static constexpr int maxThemes = 16;
    // At most so many folders of those themes are searched in all.
    static constexpr int maxThemeFolders = 2048;

    // A file that may hold the icon, and the folder it must not leave
    // through a link.
    struct Candidate {
        QString path;
        QString folder;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    // Where a candidate lies in the search, earlier places tried first: its
    // theme (IconThemes::names()), or the pixmaps folder after them
    // (names().size() + its index; -1 for a file named by its path), the
    // rank of the theme's folder by the size drawn, the folder holding
    // themes (IconSearch::themeFolders), and the suffix. A theme's own
    // folder in a folder holding themes, or a pixmaps folder, is a watched
    // folder (IconThemes::folderStamps): (theme, root), root 0 for pixmaps.
    struct Place {
        int theme = -1;
        int folder = 0;
        int root = 0;
        int suffix = 0;
        friend auto operator<=>(const Place&, const Place&) = default;
    };
    // Whether the search looks in the watched folder (theme, root).
    using Visit = std::function<bool(int theme, int root)>;
    // Takes a candidate (returns true) or passes it over.
    using Take = std::function<bool(const Candidate&, const Place&)>;

    // The files to try for an entry's Icon value, best first: the theme's
    // folders closest to `pixels`, its parents, hicolor, then the pixmaps
    // folders. An absolute name is its own only candidate. Names with a
    // folder in them, hidden names and other file kinds give none.
    static std::vector<Candidate> candidates(const QString& name, int pixels, const IconThemes& themes);
    static std::vector<Candidate> candidates(const QString& name, int pixels, const IconSearch& search);
    // Whether each folder searched exists, by its path, as searches found
    // it: kept while no watched folder changes (installers touch the
    // theme's folder), so that the icons searched together look at each
    // folder once.
    using FolderPresence = QHash<QString, bool>;
    // Hands `take` the candidates in the watched folders that `visit`
    // accepts, best first, until it takes one; true when it took one.
    // Folders that `folders` (when given) knows to be absent are passed
    // over; the others it learns.
    static bool search(const QString& name, int pixels, const IconThemes& themes, const Visit& visit,
                       const Take& take, FolderPresence* folders = nullptr);
    // The first candidate that passes every check, decoded to fit `pixels`
    // square and centred on a transparent square of that size; null when none.
    static QImage load(const QString& name, int pixels, const IconThemes& themes,
                       IconDecoder& decoder = IconDecoder::shared());
    // The same, reading the themes for this one load.
    static QImage load(const QString& name, int pixels, const IconSearch& search,
                       IconDecoder& decoder = IconDecoder::shared());
    // One candidate, checked and handed to `decoder`.
    static IconDecoder::Decoded decode(const Candidate& candidate, int pixels,
                                       IconDecoder& decoder = IconDecoder::shared());
    // The bytes read of a file whose name ends in `format` (png, svg or
    // xpm), handed to `decoder` as that format alone; an SVG's text is
    // checked first (SvgIcon.h), and that text is what the worker draws.
    static IconDecoder::Decoded draw(const QByteArray& bytes, const QString& format, int pixels,
                                     IconDecoder& decoder = IconDecoder::shared());
    // The bytes of a small regular file inside `folder` (links resolved and
    // kept inside it), opened without waiting; absent otherwise.
    static std::optional<QByteArray> readRegularFile(const QString& path, const QString& folder, int64_t maxBytes);
};

}  // namespace quarn
