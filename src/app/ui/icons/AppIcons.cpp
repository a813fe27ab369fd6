#include "app/ui/icons/AppIcons.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quarn {

AppIcons::AppIcons(Loader loader, Changes changes, std::chrono::milliseconds checkInterval, QObject* parent)
    : QObject(parent),
      loader_(std::move(loader)),
      changes_(std::move(changes)),
      checks_(new QTimer(this)),
      pool_(new QThreadPool(this)) {
    pool_->setMaxThreadCount(1);
    checks_->setInterval(checkInterval);
    connect(checks_, &QTimer::timeout, this, &AppIcons::checkForChanges);
}

AppIcons::~AppIcons() {
    // Every read is of a small regular file, opened without waiting, and
    // the icon worker's answer has a deadline, so the load under way ends soon.
    pool_->clear();
    pool_->waitForDone();
}

AppIcons& AppIcons::shared() {
    // Lives until the process ends; the search is read once, here, on the GUI thread.
    static auto* icons = [] {
        Changes changes;
        Loader loader = themedLoader(IconSearch::current(), &changes);
        return new AppIcons(std::move(loader), std::move(changes));
    }();
    return *icons;
}

AppIcons::Loader AppIcons::themedLoader(IconSearch search, Changes* changes) {
    auto icons = std::make_shared<ThemedIcons>(std::move(search));
    if (changes != nullptr) *changes = [icons] { return icons->changes(); };
    return [icons](const QString& name, int pixels) { return icons->load(name, pixels); };
}

QPixmap AppIcons::pixmap(const QString& name, int size, double devicePixelRatio) {
    return shared().icon(name, size, devicePixelRatio);
}

void AppIcons::repaintOnLoad(QWidget* widget) {
    // Its first icons are asked for as soon as it is painted.
    IconDecoder::shared().prepare();
    AppIcons& icons = shared();
    connect(&icons, &AppIcons::loaded, widget, [widget] { widget->update(); });
    icons.viewers_.append(QPointer<QWidget>(widget));
}

QPixmap AppIcons::icon(const QString& name, int size, double devicePixelRatio) {
    if (name.isEmpty() || size <= 0) return {};
    // While icons are asked for or shown, whether or not anything is repainted.
    askedSinceCheck_ = true;
    if (changes_ && !checks_->isActive()) checks_->start();
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = static_cast<int>(std::lround(size * ratio));
    const QString key = keyOf(name, pixels);
    if (const auto found = ready_.constFind(key); found != ready_.constEnd()) {
        QPixmap pixmap = found->pixmap;
        if (!pixmap.isNull()) pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }
    if (!pending_.contains(key)) startLoad(key, name, pixels);
    return {};
}

QString AppIcons::keyOf(const QString& name, int pixels) { return QString::number(pixels) + QLatin1Char(' ') + name; }

void AppIcons::startLoad(const QString& key, const QString& name, int pixels) {
    pending_.insert(key);
    // The destructor waits for the pool, so `this` outlives the load; a
    // result queued to an instance destroyed since is dropped by Qt.
    pool_->start([this, loader = loader_, key, name, pixels] {
        const QImage image = loader(name, pixels);
        QMetaObject::invokeMethod(
            this, [this, key, image] { finished(key, image); }, Qt::QueuedConnection);
    });
}

void AppIcons::finished(const QString& key, const QImage& image) {
    pending_.remove(key);
    // Asked again after a change and answered the same: nothing to draw anew.
    if (const auto kept = ready_.constFind(key); kept != ready_.constEnd() && kept->source == image.cacheKey()) return;
    ready_.insert(key, {image.isNull() ? QPixmap() : QPixmap::fromImage(image), image.cacheKey()});
    emit loaded();
}

bool AppIcons::iconsInSight() {
    viewers_.removeAll(QPointer<QWidget>());
    const bool shown = std::any_of(viewers_.cbegin(), viewers_.cend(),
                                   [](const QPointer<QWidget>& viewer) { return viewer->isVisible(); });
    const bool asked = askedSinceCheck_;
    askedSinceCheck_ = false;
    return shown || asked;
}

void AppIcons::checkForChanges() {
    // No icon in sight (the window closed to the tray, say): nothing is
    // looked at until the next ask starts the checks again.
    if (!iconsInSight()) {
        checks_->stop();
        return;
    }
    if (checking_) return;
    checking_ = true;
    // After the loads asked for before it (one thread, in order): their
    // answers arrive first, and are asked again with the rest.
    pool_->start([this, changes = changes_] {
        std::vector<IconRequest> alter = changes();
        QMetaObject::invokeMethod(
            this,
            [this, alter = std::move(alter)] {
                checking_ = false;
                for (const IconRequest& request : alter) {
                    const QString key = keyOf(request.name, request.pixels);
                    // Searched again by the look: the load gives its new answer.
                    if (ready_.contains(key) && !pending_.contains(key)) startLoad(key, request.name, request.pixels);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace quarn
