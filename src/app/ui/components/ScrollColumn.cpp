/*
 * Builds a frameless scroll area that always shows its vertical bar and holds one widget with a
 * vertical layout, whose margins and spacing come from the caller.
 */
#include "app/ui/components/ScrollColumn.h"

#include <QVBoxLayout>

namespace quarn {

ScrollColumn::ScrollColumn(QMargins margins, int spacing, QWidget* parent) : QScrollArea(parent) {
    // A resizable widget takes the viewport's width, so the column wraps and stretches to the area
    // instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content_ = new QWidget(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(margins);
    column_->setSpacing(spacing);
    setWidget(content_);
}

}  // namespace quarn
