// The growth board's inspector for one process instance: header, figure
// chips, the memory chart, the machine chart since the instance started
// and the notes around them. It reads the row it is given and the model's
// series and machine timeline, and redraws when either changes.
#pragma once

#include <QScrollArea>

#include "app/present/growth/GrowthDetailPresenter.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quarn {

class AppModel;
class Chart;
class DockerImpactCard;
class MetricChip;
class TintedLabel;

class GrowthDetail : public QScrollArea {
    Q_OBJECT

public:
    GrowthDetail(AppModel& model, const GrowthRow& row, QWidget* parent = nullptr);

    int64_t rowID() const { return row_.id; }
    // New figures of the same instance (a history refresh).
    void setRow(const GrowthRow& row);
    void redraw();

    const GrowthDetailContent& content() const { return content_; }
    DockerImpactCard* dockerCard() const { return docker_; }
    Chart* memoryChart() const { return memoryChart_; }
    Chart* machineChart() const { return machineChart_; }

private:
    AppModel& model_;
    GrowthRow row_;
    GrowthDetailContent content_;

    TintedLabel* title_ = nullptr;
    TintedLabel* processName_ = nullptr;
    TintedLabel* upLine_ = nullptr;
    TintedLabel* startedLine_ = nullptr;
    DockerImpactCard* docker_ = nullptr;
    std::vector<MetricChip*> chips_;
    Chart* memoryChart_ = nullptr;
    TintedLabel* noSeries_ = nullptr;
    TintedLabel* sectionTitle_ = nullptr;
    TintedLabel* sectionCaption_ = nullptr;
    std::vector<MetricChip*> impactChips_;
    Chart* machineChart_ = nullptr;
    TintedLabel* noTimeline_ = nullptr;
    TintedLabel* outsideNote_ = nullptr;
    TintedLabel* causality_ = nullptr;
    TintedLabel* spanLine_ = nullptr;
    TintedLabel* peakLine_ = nullptr;
    TintedLabel* path_ = nullptr;
};

}  // namespace quarn
