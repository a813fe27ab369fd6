/*
 * Shows the model's current toast as a capsule pinned to the foot of its parent window. The
 * model's toastChanged signal drives showToast. With no toast it fades the bar out; with a new
 * toast id it stores the toast's look and restarts the entrance animation. The animation writes
 * the reveal property, and its setter moves and repaints the bar on each frame. The text is
 * wrapped into a cached Layout once per text, font and window room; sizeHint, place and paintEvent
 * all read that cache, and the parent's resizes, caught through an event filter, move the bar
 * again.
 */
#include "app/ui/shell/ToastBar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

#include "app/model/AppModel.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

// Room inside the capsule around the text, in pixels; layout, sizeHint and paintEvent all use the
// same values, so the drawn text matches the box that was sized for it.
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 9;

}  // namespace

ToastBar::ToastBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model), animation_(this, "reveal") {
    setFont(Typography::font(TextStyle::callout));
    // Clicks go through to the widgets underneath; the bar only shows text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_.setDuration(ToastBarPresenter::animationMs);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    // Hides the widget only when a fade-out has reached 0, so an entrance that ends at 1 leaves
    // the bar shown.
    connect(&animation_, &QPropertyAnimation::finished, this, [this] {
        if (reveal_ <= 0) hide();
    });
    connect(&model_, &AppModel::toastChanged, this, &ToastBar::showToast);
    // Watching the parent lets eventFilter move the bar when the window is resized.
    if (parent != nullptr) parent->installEventFilter(this);
    hide();
    // Picks up a toast that is already in the model when the bar is created.
    showToast();
}

void ToastBar::showToast() {
    const auto& toast = model_.toast();
    if (!toast) {
        // Clearing the id means the same toast id, if it comes back later, enters again; a bar
        // that is already hidden needs no fade.
        shownId_.reset();
        if (!isVisible()) return;
        animation_.stop();
        // The fade starts from the current reveal, so a toast dismissed halfway through its
        // entrance fades from there instead of jumping to 1 first.
        animation_.setStartValue(reveal_);
        animation_.setEndValue(0.0);
        animation_.start();
        return;
    }
    // The same id again changes nothing; a new id restarts the entrance even when the text is
    // unchanged.
    if (shownId_ == toast->id) return;
    shownId_ = toast->id;
    look_ = ToastBarPresenter::look(toast->text, toast->isError);
    // Marks the cached lines stale so that layout() wraps the new text.
    layout_.valid = false;
    ++entrances_;
    animation_.stop();
    // With reveal at 0, place() puts the bar slideDistance pixels below its resting spot before it
    // is shown.
    reveal_ = 0;
    place();
    show();
    raise();
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.start();
}

void ToastBar::setReveal(double reveal) {
    // Called by the animation on each frame: place() sets the bar (1 - reveal) * slideDistance
    // pixels below its rest, which is 24 px at 0 and 12 px at 0.5, and update() repaints it with
    // the new opacity.
    reveal_ = reveal;
    place();
    update();
}

int ToastBar::maxWidth() const {
    const QWidget* host = parentWidget();
    // E.g. a 1000 px window gives 960; with no parent, 640 is assumed and gives 600; the result is
    // never below 120.
    return std::max(120, (host != nullptr ? host->width() : 640) - 40);
}

QStringList ToastBar::wrapped(int textWidth, int maxHeight) const {
    const QString text = look_ ? q(look_->text) : QString();
    const QFontMetrics metrics(font());
    QTextLayout layout(text, font());
    QTextOption option;
    // Words keep together where they fit; a path longer than the line is
    // broken anywhere rather than cut.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Each line gets the full width, and its text is cut from the string by its start and length;
    // trimmed() drops the spaces left at the break.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, textWidth));
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Empty text still gives one empty line, so the bar keeps the height of one line.
    if (lines.isEmpty()) lines << QString();
    // Only a text longer than the whole window can be (thousands of
    // characters) is cut, at the foot of the last line that fits.
    const int fitting = std::max(1, maxHeight / std::max(1, metrics.lineSpacing()));
    if (lines.size() > fitting) {
        QString rest = lines.mid(fitting - 1).join(' ');
        lines = lines.mid(0, fitting - 1);
        lines << metrics.elidedText(rest, Qt::ElideRight, textWidth);
    }
    return lines;
}

const ToastBar::Layout& ToastBar::layout() const {
    // The window decides: as wide as it leaves room for, as many lines as
    // its height holds.
    const QWidget* host = parentWidget();
    // E.g. a 480 px window leaves 480 - 44 - 18 = 418 px for text, and a 1000 px window leaves 960
    // - 28 - 2 = 930 px of width; the 2 matches the 2 added back in sizeHint.
    const int heightLimit = (host != nullptr ? host->height() : 480) - 2 * bottomPadding - 2 * verticalPadding;
    const int textWidth = maxWidth() - 2 * horizontalPadding - 2;
    // The cache is used while the text is unchanged and the room and font are the same; otherwise
    // layouts_ counts one more wrap.
    if (layout_.valid && layout_.textWidth == textWidth && layout_.maxHeight == heightLimit &&
        layout_.font == font()) {
        return layout_;
    }
    ++layouts_;
    layout_.valid = true;
    layout_.font = font();
    layout_.textWidth = textWidth;
    layout_.maxHeight = heightLimit;
    layout_.lines = wrapped(textWidth, heightLimit);
    const QFontMetrics metrics(font());
    layout_.widest = 0;
    // The widest line lets sizeHint shrink the capsule around short text instead of spanning the
    // full width.
    for (const QString& line : layout_.lines) layout_.widest = std::max(layout_.widest, metrics.horizontalAdvance(line));
    return layout_;
}

QStringList ToastBar::lines() const { return layout().lines; }

QSize ToastBar::sizeHint() const {
    const QFontMetrics metrics(font());
    const Layout& shown = layout();
    // Line spacing times the number of lines, less one leading, because the last line needs no gap
    // below it: 3 lines at 20 spacing with 2 leading give 58 px.
    const int textHeight = static_cast<int>(shown.lines.size()) * metrics.lineSpacing() - metrics.leading();
    return {std::min(shown.widest, shown.textWidth) + 2 * horizontalPadding + 2, textHeight + 2 * verticalPadding};
}

void ToastBar::place() {
    QWidget* host = parentWidget();
    if (host == nullptr) return;
    const QSize size = sizeHint();
    // The bar rests bottomPadding pixels above the window's foot, centred across its width.
    const int restingY = host->height() - bottomPadding - size.height();
    const int y = restingY + static_cast<int>((1.0 - reveal_) * slideDistance);
    setGeometry((host->width() - size.width()) / 2, y, size.width(), size.height());
}

bool ToastBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resizes matter here; the event is still passed on to the base class.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ToastBar::paintEvent(QPaintEvent*) {
    if (!look_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity follows reveal, so the bar fades in and out as it slides.
    painter.setOpacity(std::clamp(reveal_, 0.0, 1.0));
    // The half-pixel inset keeps the 1 px border inside the widget's rect.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QFontMetrics metrics(font());
    // One line is a capsule; more lines keep its round ends at the corners.
    const double radius = std::min(box.height(), metrics.height() + 2.0 * verticalPadding) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    QColor material = Palette::cardBackground(palette());
    material.setAlphaF(0.96f);
    painter.fillPath(capsule, material);
    painter.setPen(QPen(Palette::color(look_->border, palette(), look_->borderOpacity), 1));
    painter.drawPath(capsule);
    painter.setPen(Palette::color(Tint::primary, palette()));
    const QRect textArea = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    int y = textArea.top();
    // Each line is drawn centred in its own row of font height, and rows step by line spacing, as
    // sizeHint counted them.
    for (const QString& line : layout().lines) {
        painter.drawText(QRect(textArea.left(), y, textArea.width(), metrics.height()), Qt::AlignCenter, line);
        y += metrics.lineSpacing();
    }
}

}  // namespace quarn
