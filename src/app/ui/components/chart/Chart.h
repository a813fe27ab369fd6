// The app's one chart: gradient areas, smoothed lines with optional point
// marks, dashed vertical rules, a date x axis and byte ticks on the y axis,
// all drawn from a ChartData a presenter built. A legend row above the plot
// lists the lines that ask for it, aligned to the leading edge.
#pragma once

#include <QStringList>
#include <QWidget>

#include "app/present/ChartData.h"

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
    // As many time labels as fit the width, never more than the layout asks for.
    void fitTimeLabels();
    QColor colorOf(Tint tint, double opacity = 1) const;

    ChartData data_;
    QChartView* view_ = nullptr;
    int xTicks_ = 2;  // time labels the layout asks for
    QWidget* legend_ = nullptr;
    QHBoxLayout* legendLayout_ = nullptr;
};

}  // namespace quarn
