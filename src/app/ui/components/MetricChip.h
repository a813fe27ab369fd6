// A small titled figure: the title over the value, on a rounded card.
#pragma once

#include <QWidget>

#include "app/present/common/ChipContent.h"
#include "app/ui/components/CachedBackground.h"

namespace quarn {

class MetricChip : public QWidget {
    Q_OBJECT

public:
    explicit MetricChip(ChipContent content = {}, QWidget* parent = nullptr);
    MetricChip(const std::string& title, const std::string& value, Tint tint, QWidget* parent = nullptr);

    void setContent(const ChipContent& content);
    const ChipContent& content() const { return content_; }
    // How often the rounded card behind the texts was drawn anew.
    int backgroundRenders() const { return background_.renders(); }

    // Never narrower than its full texts.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ChipContent content_;
    QFont titleFont_;
    QFont valueFont_;
    CachedBackground background_;
};

}  // namespace quarn
