// One counted item of the disk detail pane: its category, name, size, full
// path and advice. The whole row answers the context menu (reveal the item,
// copy the suggested command).
#pragma once

#include <QWidget>

#include <memory>

#include "kit/disk/DiskItem.h"

class QMenu;

namespace quarn {

class DesktopServices;

class DiskItemRow : public QWidget {
    Q_OBJECT

public:
    DiskItemRow(const DiskItem& item, std::shared_ptr<DesktopServices> desktop, QWidget* parent = nullptr);

    const DiskItem& item() const { return item_; }
    // The context menu's entries (built afresh; the caller owns it).
    QMenu* makeMenu(QWidget* parent) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DiskItem item_;
    std::shared_ptr<DesktopServices> desktop_;
};

}  // namespace quarn
