/*
 * Turns a ChartData into a Qt Charts scene inside a QChartView, with a row of legend entries above
 * it. setData stores the data, and rebuild throws away the whole QChart and builds a new one: the
 * axes first, then the area, line and rule series, then the time labels and the legend. Colours
 * come from the window's palette when the chart is built, so a palette or style change rebuilds
 * everything; a resize only recounts how many time labels fit. Times arrive in seconds and are
 * scaled to milliseconds for every axis and series.
 */
#include "app/ui/components/chart/Chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QScatterSeries>
#include <QVBoxLayout>

#include <algorithm>

#include "app/present/common/ChartGaps.h"
#include "app/present/common/DateAxis.h"
#include "app/present/common/MonotoneCurve.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"

namespace quarn {
namespace {

// Seconds become milliseconds, so a point at x 60 is placed at 60000 on the axis.
QList<QPointF> toQt(const std::vector<ChartPoint>& points) {
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    // The x axis is a date axis: milliseconds since 1970.
    for (const auto& point : points) out.append(QPointF(point.x * 1000.0, point.y));
    return out;
}

// Flat caps keep each dash exactly as long as its pattern says. Example: width 2 with dash {6, 3}
// gives the Qt pattern {3, 1.5}, which is six points on and three off. An empty dash leaves the
// line solid.
QPen strokePen(const QColor& color, double width, const std::vector<double>& dash) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    if (!dash.empty()) {
        // Qt measures dashes in pen widths; the data gives points.
        QList<qreal> pattern;
        for (const double length : dash) pattern.append(length / width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

}  // namespace

// The legend row stays hidden until rebuildLegend finds it wanted, and the view takes all extra
// height (stretch 1). rebuild runs once here, so the view holds an empty chart with axes even
// before setData.
Chart::Chart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    legend_ = new QWidget(this);
    legendLayout_ = new QHBoxLayout(legend_);
    legendLayout_->setContentsMargins(4, 0, 0, 0);
    legendLayout_->setSpacing(14);
    legend_->hide();
    layout->addWidget(legend_);

    view_ = new QChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setStyleSheet(QStringLiteral("background: transparent"));
    view_->setMinimumHeight(80);
    layout->addWidget(view_, 1);
    rebuild();
}

// Each call replaces all series and axes; nothing built from the previous data is kept.
void Chart::setData(const ChartData& data) {
    data_ = data;
    rebuild();
}

QChart* Chart::chart() const { return view_->chart(); }

// Lists the lines flagged inLegend, in data order, but returns an empty list whenever showLegend
// is off, to match what rebuildLegend shows.
QStringList Chart::legendEntries() const {
    QStringList out;
    for (const auto& line : data_.lines) {
        if (line.inLegend) out.append(q(line.name));
    }
    return data_.showLegend ? out : QStringList();
}

// Colours and the label font are copied into the axes and series when they are built, so a palette
// or style change needs a full rebuild to show.
void Chart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) rebuild();
}

// Tints resolve against the top-level window's palette, not this widget's own.
QColor Chart::colorOf(Tint tint, double opacity) const {
    return Palette::color(tint, window()->palette(), opacity);
}

// Builds a fresh QChart with no background, margins, built-in legend or animation; the legend is
// drawn by this widget instead.
void Chart::rebuild() {
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);

    const QColor text = Palette::color(Tint::secondary, window()->palette());
    const QColor grid = Palette::color(Tint::primary, window()->palette(), 0.10);
    QFont labelFont = font();
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.85);

    // The time axis counts milliseconds since 1970; its labels sit where the
    // presenter puts them (on local midnights and whole hours).
    auto* x = new QCategoryAxis;
    // A span of at least one second keeps the axis range non-empty when xMin equals xMax; the
    // range runs from xMin over that span.
    const double span = std::max(data_.xMax - data_.xMin, 1.0);
    x->setRange(data_.xMin * 1000.0, (data_.xMin + span) * 1000.0);
    x->setStartValue(data_.xMin * 1000.0);
    // The x axis starts with no labels; fitTimeLabels adds them once the chart is installed and
    // the view's width is known.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setLabelsFont(labelFont);
    x->setLabelsColor(text);
    x->setGridLinePen(QPen(grid, 1));
    x->setLinePen(QPen(grid, 1));
    chart->addAxis(x, Qt::AlignBottom);

    auto* y = new QCategoryAxis;
    // The y axis starts at zero and reaches at least 1, with one labelled category for each tick
    // the presenter chose.
    y->setRange(0, std::max(data_.yMax, 1.0));
    y->setStartValue(0);
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (const auto& tick : data_.yTicks) y->append(q(tick.label), tick.value);
    y->setLabelsFont(labelFont);
    y->setLabelsColor(text);
    y->setGridLinePen(QPen(grid, 1));
    y->setLineVisible(false);
    chart->addAxis(y, Qt::AlignLeft);

    // Every series is attached to both shared axes, so all of them are placed on the same scale.
    const auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };

    for (const auto& area : data_.areas) {
        auto* upper = new QLineSeries;
        // The area is given only an upper line, so Qt fills it down to zero; areaOutline receives
        // the breaks so the outline follows the gaps.
        upper->append(toQt(ChartGaps::areaOutline(area.points, area.breaks)));
        auto* series = new QAreaSeries(upper);
        // In object bounding mode, 0 to 1 runs from the top to the bottom of the area's own box,
        // so topOpacity applies at its highest point.
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, colorOf(area.tint, area.topOpacity));
        gradient.setColorAt(1, colorOf(area.tint, area.bottomOpacity));
        series->setBrush(gradient);
        series->setPen(Qt::NoPen);
        attach(series);
    }
    for (const auto& line : data_.lines) {
        // One series per run: the line stops where nothing was recorded.
        std::vector<ChartPoint> lonePoints;
        // A run of a single point still gets a series, which draws no visible line; such points
        // are also collected for the dots below.
        for (const auto& run : ChartGaps::runs(line.points, line.breaks)) {
            if (run.size() == 1) lonePoints.push_back(run.front());
            auto* series = new QLineSeries;
            // MonotoneCurve::dense turns the run into many points along a smooth curve.
            series->append(toQt(MonotoneCurve::dense(run)));
            series->setPen(strokePen(colorOf(line.tint), line.width, line.dash));
            attach(series);
        }
        // A point alone between two gaps draws no line: a dot the width of
        // the stroke shows it, unless the line marks every point anyway.
        if (line.markSize <= 0 && !lonePoints.empty()) {
            auto* dots = new QScatterSeries;
            dots->append(toQt(lonePoints));
            dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            // The dot is 2.5 times the stroke width across, for example 5 for a line of width 2.
            dots->setMarkerSize(line.width * 2.5);
            dots->setColor(colorOf(line.tint));
            dots->setBorderColor(colorOf(line.tint));
            attach(dots);
        }
        if (line.markSize > 0) {
            auto* marks = new QScatterSeries;
            // Marks use the raw points, not the smoothed curve, and cover every point, lone ones
            // included.
            marks->append(toQt(line.points));
            marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            marks->setMarkerSize(line.markSize);
            marks->setColor(colorOf(line.tint));
            marks->setBorderColor(colorOf(line.tint));
            attach(marks);
        }
    }
    for (const auto& rule : data_.rules) {
        auto* series = new QLineSeries;
        // Each rule is a two-point vertical line from 0 up to the same top as the y axis.
        series->append(rule.x * 1000.0, 0);
        series->append(rule.x * 1000.0, std::max(data_.yMax, 1.0));
        series->setPen(strokePen(colorOf(rule.tint, rule.opacity), rule.width, rule.dash));
        attach(series);
    }

    // The view lets go of the old chart in setChart, and only then is it deleted.
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
    // The time labels depend on the new axis and the current width; the legend depends on the new
    // data.
    fitTimeLabels();
    rebuildLegend();
}

// Only the number of time labels depends on the width; the series follow the view's size by
// themselves.
void Chart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTimeLabels();
}

void Chart::fitTimeLabels() {
    const auto axes = view_->chart()->axes(Qt::Horizontal);
    auto* x = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.front());
    if (!x) return;
    const double span = std::max(data_.xMax - data_.xMin, 1.0);
    const QFontMetrics metrics(x->labelsFont());
    const QString sample = q(DateAxis::sampleLabel(data_.xMin, data_.xMin + span));
    // Each label gets the width of a sample label plus 18 pixels. Example: a 64 pixel sample gives
    // 82 per label, and a 700 pixel view gives (700 − 60) / 82 = 7 labels, clamped between 2 and
    // maxTimeLabels.
    const int label = metrics.horizontalAdvance(sample) + 18;
    const int fit = std::clamp((view_->width() - 60) / std::max(label, 1), 2, maxTimeLabels);
    const auto ticks = DateAxis::ticks(data_.xMin, data_.xMin + span, fit);
    QStringList labels;
    for (const auto& tick : ticks) labels.append(q(tick.label));
    // When the labels would not change, the axis is left untouched, so a resize that keeps the
    // count rebuilds no categories.
    if (labels == x->categoriesLabels()) return;
    // QCategoryAxis removes categories by label, so all old ones go before the new ticks are added
    // at their millisecond positions.
    for (const QString& old : x->categoriesLabels()) x->remove(old);
    for (const auto& tick : ticks) x->append(q(tick.label), tick.at * 1000.0);
}

// Removes every entry, including the stretch added last time; that stretch holds no widget, so
// there is no widget to delete for it.
void Chart::rebuildLegend() {
    while (auto* item = legendLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!data_.showLegend) {
        legend_->hide();
        return;
    }
    for (const auto& line : data_.lines) {
        if (!line.inLegend) continue;
        // A swatch drawn like the line itself: its colour and dash.
        QPixmap swatch(18, 10);
        swatch.fill(Qt::transparent);
        QPainter painter(&swatch);
        painter.setRenderHint(QPainter::Antialiasing);
        // The swatch is 18 by 10 pixels with the line across its middle; the width is raised to at
        // least 2 so thin lines stay visible.
        painter.setPen(strokePen(colorOf(line.tint), std::max(line.width, 2.0), line.dash));
        painter.drawLine(QPointF(0, 5), QPointF(18, 5));
        painter.end();
        auto* icon = new QLabel(legend_);
        icon->setPixmap(swatch);
        auto* label = new QLabel(legend_);
        // Plain text, so a line's name is shown as it stands and never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(q(line.name));
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
        auto* entry = new QWidget(legend_);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        row->addWidget(icon);
        row->addWidget(label);
        legendLayout_->addWidget(entry);
    }
    // The trailing stretch keeps the entries packed at the leading edge.
    legendLayout_->addStretch(1);
    legend_->show();
}

}  // namespace quarn
