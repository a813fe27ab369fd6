// The app's one chart: gradient areas, smoothed lines with optional point
// marks, dashed vertical rules, a date x axis and byte ticks on the y axis,
// all drawn from a ChartData a presenter built. A legend row above the plot
// lists the lines that ask for it, aligned to the leading edge.
#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

#include "app/present/common/ChartData.h"

class QChart;
class QChartView;
class QHBoxLayout;

namespace quarn {

class Chart : public QWidget {
    Q_OBJECT

public:
    explicit Chart(QWidget* parent = nullptr);

    // Replaces everything shown.
    void setData(const ChartData& data);
    const ChartData& data() const { return data_; }

    // What is drawn, for tests: the legend's texts and the chart itself.
    QStringList legendEntries() const;
    QChart* chart() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildLegend();
    // As many time labels as fit the width, at most maxTimeLabels.
    void fitTimeLabels();
    QColor colorOf(Tint tint, double opacity = 1) const;

    ChartData data_;
    QChartView* view_ = nullptr;
    static constexpr int maxTimeLabels = 8;
    QWidget* legend_ = nullptr;
    QHBoxLayout* legendLayout_ = nullptr;
};

}  // namespace quarn
