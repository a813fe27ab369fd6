// A rounded panel behind a group of a page's content. Cards come in a few
// fixed looks so that the same kind of panel reads the same on every page;
// the colours are taken from the window's palette at each paint, so a card
// follows a change of appearance.
#pragma once

#include <QFrame>

#include "app/present/common/Tint.h"

namespace quarn {

class Card : public QFrame {
    Q_OBJECT

public:
    struct Look {
        enum class Fill { surface, control, tint };
        enum class Border { none, separator, tint };
        Fill fill = Fill::surface;
        // The tint of Fill::tint and Border::tint.
        Tint tint = Tint::secondary;
        // The fill's opacity: of the tint, or a factor on the control colour's own.
        double fillOpacity = 1.0;
        Border border = Border::none;
        double borderOpacity = 1.0;
        double radius = 10;
    };

    // A section of a form: the card surface inside a separator line.
    static Look section();
    // A quiet group inside a page or pane: the secondary colour at 6 %, no line.
    static Look quiet(double radius = 10);
    // A panel about one subject in its own colour: the tint at 6 % inside the tint at 16 %.
    static Look tinted(Tint tint);
    // A row in a list of cards: the control colour, faded, inside a separator line.
    static Look listed();

    explicit Card(Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

}  // namespace quarn
