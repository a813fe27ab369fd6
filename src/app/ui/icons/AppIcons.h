// The icons of installed apps, as their desktop entries name them: a file,
// or a name looked up in the desktop's icon theme and then in the hicolor
// theme and pixmaps folders of the XDG data folders. Icon names come from
// entries any program may install, so names with a folder in them and files
// that are not small images are refused. Used on the GUI thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quarn {

class AppIcons {
public:
    // Larger icon files are not drawn.
    static constexpr int64_t maxFileBytes = 2 * 1024 * 1024;

    // The icon for an entry's Icon value; null when none is found. Cached by value.
    static QIcon icon(const QString& name);
    // The icon drawn `size` device-independent pixels square; null when none.
    static QPixmap pixmap(const QString& name, int size, double devicePixelRatio = 1.0);

    // The file an icon name stands for below `dataFolders` (each holding
    // icons/ and pixmaps/), largest hicolor size first; absent when none. An
    // absolute name is taken when it is a small image file.
    static std::optional<QString> findFile(const QString& name, const QStringList& dataFolders);
    // The data folders of this user: $XDG_DATA_HOME, then $XDG_DATA_DIRS.
    static QStringList userDataFolders();
};

}  // namespace quarn
