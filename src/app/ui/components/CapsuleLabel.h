// A small capsule badge: its text in a tint on the same tint, faint (a
// disk item's flag, a software change's kind, an incident's severity).
#pragma once

#include <QMargins>

#include "app/ui/components/TintedLabel.h"

namespace quarn {

class CapsuleLabel : public TintedLabel {
    Q_OBJECT

public:
    CapsuleLabel(const QString& text, Tint tint, double backgroundOpacity, QWidget* parent = nullptr,
                 QFont::Weight weight = QFont::Normal, QMargins padding = QMargins(5, 1, 5, 1));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double backgroundOpacity_;
};

}  // namespace quarn
