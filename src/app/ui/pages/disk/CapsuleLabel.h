// A small capsule badge: its text in a tint on the same tint, faint.
#pragma once

#include "app/ui/components/TintedLabel.h"

namespace quarn {

class CapsuleLabel : public TintedLabel {
    Q_OBJECT

public:
    CapsuleLabel(const QString& text, Tint tint, double backgroundOpacity, QWidget* parent = nullptr,
                 QFont::Weight weight = QFont::Normal);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double backgroundOpacity_;
};

}  // namespace quarn
