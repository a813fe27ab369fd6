#include "app/ui/pages/settings/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace quarn {

SegmentedPicker::SegmentedPicker(QWidget* parent) : QWidget(parent) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // As tall as its tallest segment; every segment takes that height, so a
    // Chinese label (whose font is taller) does not stand out of the row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

void SegmentedPicker::setChoices(const std::vector<QString>& labels, std::optional<int> selected) {
    const bool grew = buttons_.size() < labels.size();
    while (buttons_.size() < labels.size()) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setMinimumWidth(72);
        group_->addButton(button, static_cast<int>(buttons_.size()));
        layout_->addWidget(button);
        buttons_.push_back(button);
    }
    const QSignalBlocker blocker(group_);
    // An exclusive group keeps one button checked; clearing every segment
    // (an unknown stored value) needs the exclusion lifted for a moment.
    group_->setExclusive(false);
    for (size_t k = 0; k < buttons_.size(); ++k) {
        QToolButton* button = buttons_[k];
        button->setVisible(k < labels.size());
        if (k < labels.size()) button->setText(labels[k]);
        button->setChecked(selected && static_cast<size_t>(*selected) == k);
    }
    group_->setExclusive(true);
    if (grew) joinSegments(labels.size());
}

void SegmentedPicker::joinSegments(size_t shown) {
    // One outline around the row: the first and last segments carry the
    // rounded ends, inner segments share a single border line.
    const QString base = QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); background: palette(button); padding: 3px 12px; %1 }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }");
    for (size_t k = 0; k < shown && k < buttons_.size(); ++k) {
        QString corners;
        if (k > 0) corners += QStringLiteral("border-left: none; ");
        if (k == 0) corners += QStringLiteral("border-top-left-radius: 5px; border-bottom-left-radius: 5px; ");
        if (k + 1 == shown) corners += QStringLiteral("border-top-right-radius: 5px; border-bottom-right-radius: 5px; ");
        buttons_[k]->setStyleSheet(base.arg(corners));
    }
}

QToolButton* SegmentedPicker::segment(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

std::optional<int> SegmentedPicker::selected() const {
    for (size_t k = 0; k < buttons_.size(); ++k) {
        if (buttons_[k]->isChecked()) return static_cast<int>(k);
    }
    return std::nullopt;
}

}  // namespace quarn
