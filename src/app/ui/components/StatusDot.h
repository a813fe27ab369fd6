// A small filled circle in a tint that tells a state at a glance (the
// collector's, beside its line in the sidebar, the settings page and the
// tray panel).
#pragma once

#include <QWidget>

#include "app/present/common/Tint.h"

namespace quarn {

class StatusDot : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(int diameter, QWidget* parent = nullptr);

    void setTint(Tint tint);
    Tint tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_ = Tint::orange;
};

}  // namespace quarn
