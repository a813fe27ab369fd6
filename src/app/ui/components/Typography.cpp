/*
 * Derives each text style from the application font: it keeps the family, offsets the point size
 * by a fixed amount, sets a weight, and can ask for tabular digits.
 */
#include "app/ui/components/Typography.h"

#include <QApplication>

namespace quarn {

QFont Typography::font(TextStyle style) {
    QFont font = QApplication::font();
    // pointSizeF is not positive for a font sized in pixels; the base is then 10 points.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    double size = base;
    QFont::Weight weight = QFont::Normal;
    switch (style) {
        // With base 10: title2 is 15 pt, title3 13, headline 10.5, body 10, callout and
        // subheadline 9.5, caption 8.5 and caption2 8.
        case TextStyle::title2: size = base + 5; weight = QFont::DemiBold; break;
        case TextStyle::title3: size = base + 3; weight = QFont::DemiBold; break;
        case TextStyle::headline: size = base + 0.5; weight = QFont::DemiBold; break;
        case TextStyle::body: size = base; break;
        case TextStyle::callout: size = base - 0.5; break;
        case TextStyle::subheadline: size = base - 0.5; break;
        case TextStyle::caption: size = base - 1.5; break;
        case TextStyle::caption2: size = base - 2; break;
    }
    font.setPointSizeF(size);
    // Every style sets a weight, Normal unless the case changed it, so a bold application font
    // does not carry through.
    font.setWeight(weight);
    return font;
}

QFont Typography::font(TextStyle style, QFont::Weight weight) {
    QFont f = font(style);
    f.setWeight(weight);
    return f;
}

QFont Typography::monospacedDigits(QFont font) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // The OpenType feature `tnum` is requested only when Qt 6.7 or newer is built against.
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    // Older Qt cannot ask for the feature; the desktop's sans fonts (DejaVu,
    // Noto) draw digits of equal width by default.
    return font;
}

}  // namespace quarn
