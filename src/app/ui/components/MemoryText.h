// An app group's memory: the byte figure and, when some members only expose
// their resident size, the mark "≈" with its explanation.
#pragma once

#include <QWidget>

#include "app/present/common/KindBadgePresenter.h"

namespace quarn {

class TintedLabel;

class MemoryText : public QWidget {
    Q_OBJECT

public:
    explicit MemoryText(const AppGroup& group = {}, QWidget* parent = nullptr);

    void setGroup(const AppGroup& group);
    const MemoryTextContent& content() const { return content_; }
    // The figure and the mark, for callers that align them.
    TintedLabel* figure() const { return figure_; }
    TintedLabel* mark() const { return mark_; }

private:
    MemoryTextContent content_;
    TintedLabel* figure_ = nullptr;
    TintedLabel* mark_ = nullptr;
};

}  // namespace quarn
