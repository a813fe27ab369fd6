/*
 * Maps tints to colours of a given palette and builds the app's fixed light and dark palettes.
 * isDark chooses between the light and dark variants by comparing the lightness of window and
 * text. The text tints and the surface colours are blends that mix makes from the palette's own
 * window and text colours, so they follow whichever palette is passed in. apply installs Fusion
 * and one of the fixed palettes unless the appearance is system.
 */
#include "app/ui/components/Palette.h"

#include <QApplication>
#include <QStyleFactory>

namespace quarn {
namespace {

// Takes `share` of a and the rest of b for each channel, rounded to nearest. Example: text 29 and
// window 246 at 0.62 give 29*0.62 + 246*0.38 + 0.5 = 111.96, so 111. The result is opaque, because
// the inputs' alpha is not used.
QColor mix(const QColor& a, const QColor& b, double share) {
    const auto blend = [share](int x, int y) { return static_cast<int>(x * share + y * (1 - share) + 0.5); };
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

}  // namespace

bool Palette::isDark(const QPalette& palette) {
    // Equal lightness counts as light. With the light palette, the window's lightness is far above
    // the text's, so it is not dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor Palette::color(Tint tint, const QPalette& palette) {
    const bool dark = isDark(palette);
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    switch (tint) {
        case Tint::primary: return text;
        // Secondary and tertiary are the text colour faded toward the window, at 62 % and 36 % of
        // the text.
        case Tint::secondary: return mix(text, window, 0.62);
        case Tint::tertiary: return mix(text, window, 0.36);
        case Tint::accent: return palette.color(QPalette::Highlight);
        case Tint::green: return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
        case Tint::orange: return dark ? QColor(255, 159, 10) : QColor(230, 126, 0);
        case Tint::red: return dark ? QColor(255, 69, 58) : QColor(224, 49, 42);
        case Tint::blue: return dark ? QColor(10, 132, 255) : QColor(0, 112, 230);
        case Tint::purple: return dark ? QColor(191, 90, 242) : QColor(160, 72, 210);
        case Tint::teal: return dark ? QColor(64, 200, 224) : QColor(32, 160, 190);
        case Tint::yellow: return dark ? QColor(255, 214, 10) : QColor(214, 160, 0);
        case Tint::gray: return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    }
    // Reached only by a Tint value that no case handles.
    return text;
}

QColor Palette::color(Tint tint, const QPalette& palette, double opacity) {
    QColor c = color(tint, palette);
    // Replaces any alpha the tint had, so `opacity` is the final alpha, from 0 to 1.
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QColor Palette::controlBackground(const QPalette& palette) {
    // Dark: white at alpha 22 of 255 over the surface. Light: opaque white, which the next line
    // brings down to 55 % alpha.
    QColor c = isDark(palette) ? QColor(255, 255, 255, 22) : QColor(255, 255, 255);
    if (!isDark(palette)) c.setAlphaF(0.55f);
    return c;
}

QColor Palette::pageBackground(const QPalette& palette) { return palette.color(QPalette::Window); }

QColor Palette::cardBackground(const QPalette& palette) {
    // Dark window 36 gives 36*0.94 + 255*0.06 + 0.5 = 49.64, so 49: slightly lighter than the
    // window. Light window 246 gives 246*0.35 + 255*0.65 + 0.5 = 252.35, so 252.
    return isDark(palette) ? mix(palette.color(QPalette::Window), QColor(255, 255, 255), 0.94)
                           : mix(palette.color(QPalette::Window), QColor(255, 255, 255), 0.35);
}

QColor Palette::separator(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    // The text colour with a low alpha, a little stronger in dark mode.
    c.setAlphaF(isDark(palette) ? 0.16f : 0.12f);
    return c;
}

QColor Palette::sidebarBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // Darkens the window toward black: dark 36*0.8 + 0.5 gives 29, light 246*0.965 + 0.5 gives
    // 237.
    return isDark(palette) ? mix(window, QColor(0, 0, 0), 0.8) : mix(window, QColor(0, 0, 0), 0.965);
}

QPalette Palette::light() {
    QPalette p;
    const QColor window(246, 246, 247);
    const QColor text(29, 29, 31);
    // setColor without a group sets the colour for every group, so the Disabled entries at the end
    // must come after these to stay.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, QColor(244, 245, 247));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(252, 252, 253));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::Light, QColor(255, 255, 255));
    p.setColor(QPalette::Midlight, QColor(232, 232, 234));
    p.setColor(QPalette::Mid, QColor(200, 200, 204));
    p.setColor(QPalette::Dark, QColor(160, 160, 166));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 80));
    p.setColor(QPalette::Highlight, QColor(0, 112, 230));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(0, 112, 230));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(160, 160, 165));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(160, 160, 165));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(160, 160, 165));
    return p;
}

QPalette Palette::dark() {
    QPalette p;
    const QColor window(36, 36, 38);
    const QColor text(235, 235, 240);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 52));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(130, 130, 136));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(64, 64, 68));
    p.setColor(QPalette::Mid, QColor(52, 52, 56));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 140));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(64, 156, 255));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 115));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 115));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 115));
    return p;
}

void Palette::apply(QApplication& app, Appearance appearance) {
    // System keeps the platform's style and palette untouched.
    if (appearance == Appearance::system) return;
    // If Fusion cannot be created, the current style stays and the palette is still set.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    // The palette is set after the style, because changing the application style can reset the
    // palette.
    app.setPalette(appearance == Appearance::light ? light() : dark());
}

}  // namespace quarn
