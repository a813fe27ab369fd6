// Colours of the app: presenter tints mapped to the current palette, the
// forced light and dark palettes of QUARN_APPEARANCE, and the shared
// surface colours (cards, chips, sidebar).
#pragma once

#include <QColor>
#include <QPalette>

#include "app/present/common/Appearance.h"
#include "app/present/common/Tint.h"

class QApplication;

namespace quarn {

class Palette {
public:
    // True when the palette's window is darker than its text.
    static bool isDark(const QPalette& palette);
    // The colour of a tint in a palette (light or dark variants of the
    // system colours; primary, secondary and tertiary from its text colour).
    static QColor color(Tint tint, const QPalette& palette);
    static QColor color(Tint tint, const QPalette& palette, double opacity);

    // Background of chips and small controls (a card's inner surface).
    static QColor controlBackground(const QPalette& palette);
    // Background of the page area and of cards on it.
    static QColor pageBackground(const QPalette& palette);
    static QColor cardBackground(const QPalette& palette);
    static QColor separator(const QPalette& palette);
    static QColor sidebarBackground(const QPalette& palette);

    static QPalette light();
    static QPalette dark();
    // Fusion with the light or dark palette for a forced appearance; the
    // platform's style and palette otherwise.
    static void apply(QApplication& app, Appearance appearance);
};

}  // namespace quarn
