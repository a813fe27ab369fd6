/*
 * Keeps the tray icon's picture and tooltip in step with the live model and the chosen figure.
 * Each connected change signal calls refresh, which asks the presenter for new content, writes the
 * tooltip whenever the content differs, and redraws through render only when the symbol or figure
 * changed. render is static and reads no member state, so it can draw any content.
 */
#include "app/ui/menubar/MenuBarLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QSystemTrayIcon>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/SettingsState.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
namespace {

constexpr int symbolSize = 16;
constexpr int gap = 4;

// Digits of equal width keep the label's width fixed while only the digit values change between
// samples.
QFont figureFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    return Typography::monospacedDigits(font);
}

}  // namespace

MenuBarLabel::MenuBarLabel(AppModel& model, QSystemTrayIcon& tray, QObject* parent)
    : QObject(parent), model_(model), tray_(tray) {
    for (auto signal : {&LiveState::machineChanged, &LiveState::verdictChanged, &LiveState::processCountChanged}) {
        connect(&model_.live(), signal, this, &MenuBarLabel::refresh);
    }
    for (auto signal : {&SettingsState::languageChanged, &SettingsState::menuBarMetricChanged}) {
        connect(&model_.settings(), signal, this, &MenuBarLabel::refresh);
    }
    refresh();
}

void MenuBarLabel::refresh() {
    const LiveState& live = model_.live();
    MenuBarLabelContent next = MenuBarLabelPresenter::present(live.verdict(), live.machine(), live.processCount(),
                                                              model_.settings().menuBarMetric());
    // The first call always passes, since drawn_ starts false; after that, identical content
    // changes nothing, not even the tooltip.
    if (drawn_ && next == content_) return;
    // A change in the tooltip alone is written to the tray, but the icon is left as it is and
    // renders_ does not grow.
    const bool redraw = !drawn_ || next.icon != content_.icon || next.figure != content_.figure;
    content_ = std::move(next);
    drawn_ = true;
    tray_.setToolTip(q(content_.tooltip));
    if (!redraw) return;
    ++renders_;
    const QColor color = Palette::color(Tint::gray, QApplication::palette());
    const double ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    tray_.setIcon(QIcon(render(content_, color, ratio)));
}

QPixmap MenuBarLabel::render(const MenuBarLabelContent& content, const QColor& color, double devicePixelRatio) {
    const QFont font = figureFont();
    const QString figure = content.figure ? q(*content.figure) : QString();
    const int textWidth = figure.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(figure) + 1;
    // Without a figure the pixmap is 22 by 22 with the symbol centred at 3,3. With one, a 30-pixel
    // figure gives textWidth 31 and width 16 + 4 + 31 + 2 = 53, so at ratio 2 the pixmap is 106 by
    // 44.
    const int width = figure.isEmpty() ? height : symbolSize + gap + textWidth + 2;
    QPixmap pixmap(static_cast<int>(width * devicePixelRatio + 0.5), static_cast<int>(height * devicePixelRatio + 0.5));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int symbolLeft = figure.isEmpty() ? (height - symbolSize) / 2 : 1;
    painter.drawPixmap(QPoint(symbolLeft, (height - symbolSize) / 2),
                       SymbolIcons::pixmap(q(content.icon), symbolSize, color, devicePixelRatio));
    if (!figure.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        // The text starts after the 1-pixel inset, the symbol and the gap, at x 21, and is centred
        // vertically in the full height.
        painter.drawText(QRect(symbolLeft + symbolSize + gap, 0, textWidth + 1, height),
                         Qt::AlignLeft | Qt::AlignVCenter, figure);
    }
    return pixmap;
}

}  // namespace quarn
