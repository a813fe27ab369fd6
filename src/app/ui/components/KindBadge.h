// The owner kind as a small coloured capsule ("App", "User service", ...).
#pragma once

#include <QWidget>

#include "app/present/common/KindBadgePresenter.h"

namespace quarn {

class KindBadge : public QWidget {
    Q_OBJECT

public:
    explicit KindBadge(Attribution::Kind kind = Attribution::Kind::unknown, QWidget* parent = nullptr);

    void setKind(Attribution::Kind kind);
    const KindBadgeContent& content() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KindBadgeContent content_;
};

}  // namespace quarn
