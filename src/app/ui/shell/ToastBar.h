// The model's toast at the foot of the window: a capsule with the text,
// a green or red border, sliding up from the bottom edge with a fade. A new
// toast id restarts the animation even when the text is the same. The text
// is shown whole: it wraps within the window, and the capsule grows to hold
// its lines.
#pragma once

#include <QFont>
#include <QPropertyAnimation>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <optional>

#include "app/present/shell/ToastBarPresenter.h"

namespace quarn {

class AppModel;

class ToastBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double reveal READ reveal WRITE setReveal)

public:
    static constexpr int bottomPadding = 22;
    static constexpr int slideDistance = 24;

    ToastBar(AppModel& model, QWidget* parent);

    // 0 hidden below the edge, 1 fully shown.
    double reveal() const { return reveal_; }
    void setReveal(double reveal);
    const std::optional<ToastLook>& look() const { return look_; }
    // How many times the entering animation started.
    int entrances() const { return entrances_; }
    QPropertyAnimation& animation() { return animation_; }

    QSize sizeHint() const override;
    // The lines the text is drawn in, as wide and as many as the window
    // leaves room for.
    QStringList lines() const;
    // How many times the text was laid out in lines: once per text, font
    // and window size, not per animation frame.
    int layouts() const { return layouts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text's lines for one text, font and room, and the widest of them.
    struct Layout {
        bool valid = false;  // false: the text changed since
        QFont font;
        int textWidth = -1;
        int maxHeight = -1;
        QStringList lines;
        int widest = 0;  // pixels
    };

    void showToast();
    void place();
    // The widest the bar may be in its window: 20 px clear on each side.
    int maxWidth() const;
    // The text's lines within `textWidth` pixels, as drawn; at most as many
    // as fit within `maxHeight` pixels, the last of them then cut with "…".
    QStringList wrapped(int textWidth, int maxHeight) const;
    // The lines as the window now leaves room for, laid out again only
    // when the text, the font or that room changed.
    const Layout& layout() const;

    AppModel& model_;
    std::optional<ToastLook> look_;
    std::optional<QUuid> shownId_;
    double reveal_ = 0;
    int entrances_ = 0;
    mutable Layout layout_;
    mutable int layouts_ = 0;
    QPropertyAnimation animation_;
};

}  // namespace quarn
