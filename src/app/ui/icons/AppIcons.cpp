#include "app/ui/icons/AppIcons.h"

#include <QFileInfo>
#include <QHash>

#include "app/ui/components/QtText.h"
#include "platform/Folders.h"

namespace quarn {
namespace {

constexpr const char* imageSuffixes[] = {"png", "svg", "xpm"};
constexpr const char* hicolorSizes[] = {"scalable", "256x256", "128x128", "96x96", "64x64", "48x48",
                                        "32x32",    "24x24",   "22x22",   "16x16"};

bool isSmallImage(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || file.size() > AppIcons::maxFileBytes) return false;
    const QString suffix = file.suffix().toLower();
    for (const char* allowed : imageSuffixes) {
        if (suffix == QLatin1String(allowed)) return true;
    }
    return false;
}

// "firefox.png" names the icon "firefox": some entries add the suffix.
QString withoutImageSuffix(const QString& name) {
    for (const char* suffix : imageSuffixes) {
        const QString dotted = QLatin1Char('.') + QLatin1String(suffix);
        if (name.endsWith(dotted, Qt::CaseInsensitive)) return name.left(name.size() - dotted.size());
    }
    return name;
}

}  // namespace

std::optional<QString> AppIcons::findFile(const QString& name, const QStringList& dataFolders) {
    if (name.isEmpty()) return std::nullopt;
    if (name.startsWith(QLatin1Char('/'))) {
        if (isSmallImage(name)) return name;
        return std::nullopt;
    }
    if (name.contains(QLatin1Char('/'))) return std::nullopt;
    const QString base = withoutImageSuffix(name);
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) return std::nullopt;
    for (const QString& folder : dataFolders) {
        for (const char* size : hicolorSizes) {
            for (const char* suffix : imageSuffixes) {
                const QString file = folder + QStringLiteral("/icons/hicolor/") + QLatin1String(size) +
                                     QStringLiteral("/apps/") + base + QLatin1Char('.') + QLatin1String(suffix);
                if (isSmallImage(file)) return file;
            }
        }
    }
    for (const QString& folder : dataFolders) {
        for (const char* suffix : imageSuffixes) {
            const QString file = folder + QStringLiteral("/pixmaps/") + base + QLatin1Char('.') + QLatin1String(suffix);
            if (isSmallImage(file)) return file;
        }
    }
    return std::nullopt;
}

QStringList AppIcons::userDataFolders() {
    const Folders folders = Folders::current();
    QStringList list{q(folders.applicationSupport.string())};
    for (const auto& folder : folders.dataDirs) list.append(q(folder.string()));
    return list;
}

QIcon AppIcons::icon(const QString& name) {
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd()) return *found;
    QIcon icon;
    const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/'));
    if (plainName) icon = QIcon::fromTheme(withoutImageSuffix(name));
    if (icon.isNull()) {
        if (const auto file = findFile(name, userDataFolders())) icon = QIcon(*file);
    }
    cache.insert(name, icon);
    return icon;
}

QPixmap AppIcons::pixmap(const QString& name, int size, double devicePixelRatio) {
    const QIcon found = icon(name);
    if (found.isNull()) return {};
    QPixmap pixmap = found.pixmap(QSize(size, size), devicePixelRatio);
    return pixmap;
}

}  // namespace quarn
