// The small views every page shares: texts reach Qt whole whatever form the
// kit hands them in; the divider, dot and cards paint in the colours of the
// palette they are shown in (a change of appearance repaints them right);
// delegates draw inside the cell less its padding, in the selection's text
// colour on a selected row.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <string>
#include <string_view>

#include "app/ui/components/Card.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/StatusDot.h"
#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {
namespace {

// The widget drawn at its own size into an image, over a fully transparent background.
QImage rendered(QWidget& widget, QSize size) {
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A pixel of the image is the colour, within the rounding of painting
// (compared premultiplied, as the image holds it: faint colours keep few bits).
bool near(const QImage& image, QPoint at, QColor color) {
    const QRgb drawn = image.pixel(at);
    const QRgb wanted = qPremultiply(color.rgba());
    return std::abs(qRed(drawn) - qRed(wanted)) <= 2 && std::abs(qGreen(drawn) - qGreen(wanted)) <= 2 &&
           std::abs(qBlue(drawn) - qBlue(wanted)) <= 2 && std::abs(qAlpha(drawn) - qAlpha(wanted)) <= 2;
}

TEST(QtTextTest, EveryFormOfATextArrivesWhole) {
    const std::string name = "Entwickler – 微信 ≈ 1.2 GB";
    EXPECT_EQ(q(name), QStringLiteral("Entwickler – 微信 ≈ 1.2 GB"));
    EXPECT_EQ(q(std::string_view(name)), q(name));
    EXPECT_EQ(q(name.c_str()), q(name));
    // A view into the middle of a text ends where the view ends, not at the text's end.
    EXPECT_EQ(q(std::string_view(name).substr(0, 10)), QStringLiteral("Entwickler"));
    EXPECT_EQ(q(std::string()), QString());
}

TEST(SharedViewsTest, LinesAndDotsFollowThePaletteTheyAreShownIn) {
    for (const QPalette& palette : {Palette::light(), Palette::dark()}) {
        Divider divider;
        divider.setPalette(palette);
        EXPECT_EQ(divider.maximumHeight(), 1);
        const QImage line = rendered(divider, {40, 1});
        EXPECT_TRUE(near(line, {20, 0}, Palette::separator(palette)));

        StatusDot dot(8);
        dot.setPalette(palette);
        dot.setTint(Tint::green);
        EXPECT_EQ(dot.size(), QSize(8, 8));
        const QImage disc = rendered(dot, dot.size());
        EXPECT_TRUE(near(disc, {4, 4}, Palette::color(Tint::green, palette)));
        EXPECT_EQ(disc.pixelColor(0, 0).alpha(), 0);  // round, not square
    }
}

TEST(SharedViewsTest, CardsFillTheirLookInsideRoundedCorners) {
    const QPalette palette = Palette::light();
    struct Case {
        Card::Look look;
        QColor fill;
    };
    QColor control = Palette::controlBackground(palette);
    control.setAlphaF(0.45f * control.alphaF());
    const Case cases[] = {
        {Card::section(), Palette::cardBackground(palette)},
        {Card::quiet(), Palette::color(Tint::secondary, palette, 0.06)},
        {Card::tinted(Tint::blue), Palette::color(Tint::blue, palette, 0.06)},
        {Card::listed(), control},
    };
    for (const auto& c : cases) {
        Card card(c.look);
        card.setPalette(palette);
        const QImage image = rendered(card, {120, 60});
        EXPECT_TRUE(near(image, {60, 30}, c.fill));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        // A bordered card draws its line on its edge.
        if (c.look.border != Card::Look::Border::none) {
            EXPECT_FALSE(near(image, {60, 0}, c.fill));
        }
    }
}

// Records where it was asked to draw and in which colour a primary text would be.
class RecordingDelegate : public TintedCellDelegate {
public:
    using TintedCellDelegate::TintedCellDelegate;
    mutable QRect box;
    mutable QColor primary;

protected:
    void paintText(QPainter&, const QStyleOptionViewItem& option, const QModelIndex&, const QRect& area) const override {
        box = area;
        primary = textColor(option, Tint::primary);
    }
};

TEST(SharedViewsTest, DelegatesDrawInsideTheCellLessTheirPadding) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("text"));
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(10, 5, 100, 24);
    option.palette = Palette::light();

    RecordingDelegate standard;
    standard.paint(&painter, option, model.index(0, 0));
    EXPECT_EQ(standard.box, QRect(18, 5, 84, 24));
    EXPECT_EQ(standard.primary, Palette::color(Tint::primary, option.palette));

    RecordingDelegate padded(nullptr, QMargins(6, 2, 4, 3));
    option.state |= QStyle::State_Selected;
    padded.paint(&painter, option, model.index(0, 0));
    EXPECT_EQ(padded.box, QRect(16, 7, 90, 19));
    EXPECT_EQ(padded.primary, option.palette.color(QPalette::HighlightedText));
}

}  // namespace
}  // namespace quarn
