// One figure tile of the status-area panel: a small title over the figure.
// It takes the width it is offered, so the tiles of a row share it equally.
#pragma once

#include <QWidget>

#include "app/present/common/ChipContent.h"

class QLabel;

namespace quarn {

class TintedLabel;

class MenuChip : public QWidget {
    Q_OBJECT

public:
    explicit MenuChip(QWidget* parent = nullptr);

    void setContent(const ChipContent& content);
    QString title() const;
    QString value() const;
    Tint tint() const;

private:
    TintedLabel* title_ = nullptr;
    TintedLabel* value_ = nullptr;
};

}  // namespace quarn
