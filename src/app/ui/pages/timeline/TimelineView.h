// The pressure and software-change timeline: used memory and swap over the
// chosen window with install and pressure rules, one card per pressure
// incident and the software changes by day. It keeps no state of its own.
#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quarn {

class AppModel;
class Chart;
class EmptyHint;
class TintedLabel;
class WindowPicker;

class TimelineView : public QWidget {
    Q_OBJECT

public:
    explicit TimelineView(AppModel& model, QWidget* parent = nullptr);

    Chart* chart() const { return chart_; }
    WindowPicker* picker() const { return picker_; }
    bool showsChart() const;
    EmptyHint* emptyHint() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void applyEmptyState();
    void rebuild();
    void rebuildIncidents();
    void rebuildChanges();

    AppModel& model_;
    TintedLabel* caption_ = nullptr;
    TintedLabel* points_ = nullptr;
    WindowPicker* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QStackedWidget* chartStack_ = nullptr;
    QWidget* chartBox_ = nullptr;
    Chart* chart_ = nullptr;
    EmptyHint* empty_ = nullptr;
    QWidget* incidents_ = nullptr;
    QVBoxLayout* incidentsLayout_ = nullptr;
    QWidget* changes_ = nullptr;
    QVBoxLayout* changesLayout_ = nullptr;
};

}  // namespace quarn
