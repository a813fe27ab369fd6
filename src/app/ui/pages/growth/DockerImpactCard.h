// Docker beside its process in the growth detail pane: what a Docker VM's
// footprint is made of, or the containers beside Docker's engine. It draws
// the model's latest Docker summary and never reads Docker itself: the
// model reads it at start and on its period, and the refresh button asks
// the model for another read.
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

    // The card's kind, and the latest memory and the history of its process.
    void setInputs(DockerCardKind kind, int64_t memory, const std::vector<SeriesPoint>& series);
    const DockerCardContent& content() const { return content_; }
    QToolButton* refreshButton() const { return refresh_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    void addFigure(const DockerFigure& figure, bool secondaryValue = false);

    AppModel& model_;
    DockerCardKind kind_ = DockerCardKind::virtualMachine;
    int64_t memory_ = 0;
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
