/*
 * Builds a caption header above a nested column of rows, one row per evidence line. setLines tears
 * down the old rows and builds new ones whenever the lines differ.
 */
#include "app/ui/components/EvidenceList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/present/common/OutsideText.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "kit/text/L10n.h"

namespace quarn {

EvidenceList::EvidenceList(const std::vector<std::string>& lines, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new TintedLabel(q(T("Evidence")), TextStyle::caption, Tint::secondary, this);
    header->setFont(Typography::font(TextStyle::caption, QFont::DemiBold));
    column->addWidget(header);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    column->addLayout(rows_);
    setLines(lines);
}

void EvidenceList::setLines(const std::vector<std::string>& lines) {
    // The row count check also rebuilds when the rows no longer match the stored lines.
    if (lines == lines_ && rows_->count() == static_cast<int>(lines.size())) return;
    lines_ = lines;
    // Each row layout is emptied and its labels are deleted. Only then is the row item deleted,
    // which also deletes the row layout itself.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* cell = row->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item;
    }
    for (const auto& line : lines_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        // The labels are parented to this widget, so they must be deleted by hand when a row goes.
        auto* mark = new TintedLabel(QStringLiteral("\u00B7"), TextStyle::caption, Tint::tertiary, this);
        // An evidence line names paths and processes: one row, as typed.
        auto* text = new TintedLabel(q(outside_text::line(line)), TextStyle::caption,
                                     Tint::primary, this);
        // The wrapping text gets stretch 1 and takes the width the mark leaves. Top alignment
        // keeps the mark beside the first wrapped line.
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(text, 1, Qt::AlignTop);
        rows_->addLayout(row);
    }
}

}  // namespace quarn
