/*
 * Builds a row of checkable push buttons, one per option, in an exclusive QButtonGroup whose ids
 * are indexes into values_. Which button is checked follows only selected_: setSelected and every
 * click reapply it, and a click just emits chosen with that segment's value for the page to pass
 * back. The stylesheet draws the row as joined segments by way of a "segment" property set on each
 * button.
 */
#include "app/ui/components/chart/WindowPicker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"

namespace quarn {

namespace {

// One joined row of segments: outer corners rounded, the chosen one filled.
const char* segmentStyle = R"(
QPushButton { border: 1px solid palette(mid); border-left: none; border-radius: 0; padding: 3px 6px;
              background: palette(button); }
QPushButton[segment="first"] { border-left: 1px solid palette(mid);
              border-top-left-radius: 6px; border-bottom-left-radius: 6px; }
QPushButton[segment="last"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }
QPushButton[segment="only"] { border-left: 1px solid palette(mid); border-radius: 6px; }
QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }
)";

}  // namespace

WindowPicker::WindowPicker(QWidget* parent) : QWidget(parent) {
    setStyleSheet(QString::fromLatin1(segmentStyle));
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // Ids outside values_ are ignored. Otherwise the group has already checked the clicked
        // button; applySelection moves the check back to selected_ before chosen is emitted.
        if (id < 0 || static_cast<std::size_t>(id) >= values_.size()) return;
        // Back to the model's choice until it publishes the new one.
        applySelection();
        emit chosen(values_[static_cast<std::size_t>(id)]);
    });
}

void WindowPicker::setOptions(const std::vector<std::pair<std::string, int64_t>>& options) {
    // Old buttons are taken out of the group and deleted, and deleting a widget also takes it out
    // of the layout.
    for (auto* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    values_.clear();
    int id = 0;
    const int last = static_cast<int>(options.size()) - 1;
    for (const auto& [label, value] : options) {
        auto* button = new QPushButton(q(label), this);
        // Example: three options give first, middle and last; a single option gets "only", so all
        // four of its corners are rounded.
        const char* segment = last == 0 ? "only" : id == 0 ? "first" : id == last ? "last" : "middle";
        button->setProperty("segment", QString::fromLatin1(segment));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setFont(Typography::font(TextStyle::caption));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Ids 0, 1, 2 and so on match the index of the value pushed into values_ on the same pass.
        group_->addButton(button, id++);
        layout_->addWidget(button);
        values_.push_back(value);
    }
    // The earlier selected_ still holds, so a value that is also among the new options stays
    // checked.
    applySelection();
}

void WindowPicker::setSelected(int64_t value) {
    selected_ = value;
    applySelection();
}

void WindowPicker::applySelection() {
    // An exclusive group cannot show "none"; lift it while nothing matches.
    group_->setExclusive(false);
    // With exclusivity off for the loop, every button can be unchecked when selected_ matches no
    // value; an exclusive group would keep one checked.
    for (std::size_t k = 0; k < values_.size(); ++k) {
        if (auto* button = group_->button(static_cast<int>(k))) button->setChecked(values_[k] == selected_);
    }
    group_->setExclusive(true);
}

QStringList WindowPicker::labels() const {
    QStringList out;
    // Expects a button for every id; setOptions keeps the group and values_ the same length.
    for (std::size_t k = 0; k < values_.size(); ++k) out.append(group_->button(static_cast<int>(k))->text());
    return out;
}

void WindowPicker::clickSegment(int index) {
    // click() goes through idClicked, so this emits chosen just as a user's click would; an index
    // with no button does nothing.
    if (auto* button = group_->button(index)) button->click();
}

}  // namespace quarn
