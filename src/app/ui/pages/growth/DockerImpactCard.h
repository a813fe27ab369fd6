// What the Docker Desktop VM's footprint is made of, for the growth detail
// pane. It draws the model's latest Docker summary and never reads Docker
// itself: the model reads it at start and every 30 s, and the refresh button
// asks the model for another read.
#pragma once

#include <cstdint>
#include <vector>

#include "app/present/growth/DockerImpactCardPresenter.h"
#include "app/ui/components/Card.h"

class QVBoxLayout;
class QToolButton;

namespace quarn {

class AppModel;
class TintedLabel;

class DockerImpactCard : public Card {
    Q_OBJECT

public:
    explicit DockerImpactCard(AppModel& model, QWidget* parent = nullptr);

    void setInputs(int64_t vmMemory, const std::vector<SeriesPoint>& series);
    const DockerCardContent& content() const { return content_; }
    QToolButton* refreshButton() const { return refresh_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    void addFigure(const DockerFigure& figure, bool secondaryValue = false);

    AppModel& model_;
    int64_t vmMemory_ = 0;
    std::vector<SeriesPoint> series_;
    DockerCardContent content_;
    TintedLabel* heading_ = nullptr;
    TintedLabel* badge_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    TintedLabel* advice_ = nullptr;
    TintedLabel* footnote_ = nullptr;
};

}  // namespace quarn
