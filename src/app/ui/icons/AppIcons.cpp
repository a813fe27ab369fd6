#include "app/ui/icons/AppIcons.h"

#include <QIcon>
#include <QMetaObject>
#include <QThreadPool>
#include <QWidget>

#include <cmath>
#include <mutex>
#include <optional>

namespace quarn {

AppIcons::AppIcons(Loader loader, QObject* parent)
    : QObject(parent), loader_(std::move(loader)), pool_(new QThreadPool(this)) {
    pool_->setMaxThreadCount(1);
}

AppIcons::~AppIcons() {
    // Every read is of a small regular file, opened without waiting, so
    // the load under way ends soon.
    pool_->clear();
    pool_->waitForDone();
}

AppIcons& AppIcons::shared() {
    // Lives until the process ends; the search is read once, here, on the GUI thread.
    static auto* icons = new AppIcons(themedLoader(IconSearch::current()));
    return *icons;
}

AppIcons::Loader AppIcons::themedLoader(IconSearch search) {
    struct Themes {
        IconSearch search;
        std::once_flag once;
        std::optional<IconThemes> read;
    };
    auto themes = std::make_shared<Themes>();
    themes->search = std::move(search);
    return [themes](const QString& name, int pixels) {
        std::call_once(themes->once, [&] { themes->read = IconThemes::read(themes->search); });
        return AppIconLoader::load(name, pixels, *themes->read);
    };
}

void AppIcons::keepQtToBuiltInIcons() {
    // An empty list would bring back the default folders; a resource path
    // that holds nothing is searched instead, in memory, and finds no
    // theme, so the style draws its own icons.
    const QStringList nowhere{QStringLiteral(":/quarn/no-icon-themes")};
    QIcon::setThemeSearchPaths(nowhere);
    QIcon::setFallbackSearchPaths(nowhere);
}

QPixmap AppIcons::pixmap(const QString& name, int size, double devicePixelRatio) {
    return shared().icon(name, size, devicePixelRatio);
}

void AppIcons::repaintOnLoad(QWidget* widget) {
    connect(&shared(), &AppIcons::loaded, widget, [widget] { widget->update(); });
}

QPixmap AppIcons::icon(const QString& name, int size, double devicePixelRatio) {
    if (name.isEmpty() || size <= 0) return {};
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = static_cast<int>(std::lround(size * ratio));
    const QString key = QString::number(pixels) + QLatin1Char(' ') + name;
    if (const auto found = ready_.constFind(key); found != ready_.constEnd()) {
        QPixmap pixmap = *found;
        if (!pixmap.isNull()) pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }
    if (pending_.contains(key)) return {};
    pending_.insert(key);
    // The destructor waits for the pool, so `this` outlives the load; a
    // result queued to an instance destroyed since is dropped by Qt.
    pool_->start([this, loader = loader_, key, name, pixels] {
        const QImage image = loader(name, pixels);
        QMetaObject::invokeMethod(
            this, [this, key, image] { finished(key, image); }, Qt::QueuedConnection);
    });
    return {};
}

void AppIcons::finished(const QString& key, const QImage& image) {
    pending_.remove(key);
    ready_.insert(key, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    emit loaded();
}

}  // namespace quarn
