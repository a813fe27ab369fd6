#include "app/ui/icons/SymbolIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// The icons live in a resource file of this static library; it must be
// registered once before the first lookup.
static void registerSymbolResources() { Q_INIT_RESOURCE(quarn_icons); }

namespace quarn {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

const QByteArray& svgText(const QString& name) {
    static const bool registered = (registerSymbolResources(), true);
    (void)registered;
    static QHash<QString, QByteArray> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return *found;
    QFile file(resourcePath(name));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) text = file.readAll();
    else if (QFile fallback(resourcePath(QStringLiteral("questionmark.circle"))); fallback.open(QIODevice::ReadOnly)) {
        text = fallback.readAll();
    }
    return *cache.insert(name, text);
}

}  // namespace

bool SymbolIcons::has(const QString& name) {
    static const bool registered = (registerSymbolResources(), true);
    (void)registered;
    return QFile::exists(resourcePath(name));
}

// Table delegates draw a symbol in every visible row on every repaint, so a
// drawn symbol is kept and handed out again instead of parsing and rendering
// the SVG each time.
QPixmap SymbolIcons::pixmap(const QString& name, int size, const QColor& color, double devicePixelRatio) {
    const QString key = QStringLiteral("quarn.symbol/%1/%2/%3/%4")
                            .arg(name)
                            .arg(size)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    const int pixels = static_cast<int>(size * devicePixelRatio + 0.5);
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    QByteArray text = svgText(name);
    text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(text);
    if (renderer.isValid()) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

QIcon SymbolIcons::icon(const QString& name, const QColor& color) {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64}) icon.addPixmap(pixmap(name, size, color, 1.0));
    return icon;
}

}  // namespace quarn
