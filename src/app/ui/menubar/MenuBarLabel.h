// The status-area label: the verdict's symbol and the chosen figure drawn
// into the tray icon, and the tooltip. It follows every live sample and the
// figure chosen in the settings (through their change signals); the icon is
// drawn again only when its symbol or figure changed.
#pragma once

#include <QObject>
#include <QPixmap>

#include "app/present/menubar/MenuBarLabelPresenter.h"

class QSystemTrayIcon;

namespace quarn {

class AppModel;

class MenuBarLabel : public QObject {
    Q_OBJECT

public:
    // Height of the drawn label, device-independent pixels.
    static constexpr int height = 22;

    MenuBarLabel(AppModel& model, QSystemTrayIcon& tray, QObject* parent = nullptr);

    // Reads the model and the chosen figure; draws and sets the tooltip on a change.
    void refresh();
    const MenuBarLabelContent& content() const { return content_; }
    // How often the icon was drawn.
    int renderCount() const { return renders_; }

    // The symbol, 4 pixels, then the figure (11 pt, medium, digits of equal
    // width) in one row, `color` throughout.
    static QPixmap render(const MenuBarLabelContent& content, const QColor& color, double devicePixelRatio);

private:
    AppModel& model_;
    QSystemTrayIcon& tray_;
    MenuBarLabelContent content_;
    bool drawn_ = false;
    int renders_ = 0;
};

}  // namespace quarn
