// A label drawn in a presenter tint of its window's palette, so that it
// follows a forced light or dark appearance. Its text is always plain.
#pragma once

#include <QLabel>

#include "app/present/common/Tint.h"
#include "app/ui/components/Typography.h"

namespace quarn {

class TintedLabel : public QLabel {
    Q_OBJECT

public:
    explicit TintedLabel(Tint tint = Tint::primary, QWidget* parent = nullptr);
    TintedLabel(const QString& text, TextStyle style, Tint tint, QWidget* parent = nullptr);

    Tint tint() const { return tint_; }
    void setTint(Tint tint);
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

}  // namespace quarn
