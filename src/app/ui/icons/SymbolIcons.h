// The symbols the app draws, by their symbol names ("gearshape",
// "info.circle", ...): bundled neutral SVG icons in one colour, tinted when
// drawn. A name without an icon draws a neutral placeholder.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quarn {

class SymbolIcons {
public:
    // Whether an icon of that name is bundled.
    static bool has(const QString& name);
    // The symbol drawn `size` device-independent pixels square in `color`
    // for a screen of `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, int size, const QColor& color, double devicePixelRatio = 1.0);
    // An icon of the symbol in `color`, for buttons, tabs and the tray.
    static QIcon icon(const QString& name, const QColor& color);
};

}  // namespace quarn
