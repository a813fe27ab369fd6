// The memory-growth board: process instances ranked by how much their
// memory grew over the chosen window, with the growth detail pane as the
// inspector of the selected instance. The selection lives in the model.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QSplitter;
class QStackedWidget;
class QToolButton;

namespace quarn {

class AppModel;
class EmptyHint;
class GrowthDetail;
class GrowthTableModel;
class InspectorPane;
class PageTable;
class TableSelection;
class TintedLabel;
class WindowPicker;

class GrowthView : public QWidget {
    Q_OBJECT

public:
    GrowthView(AppModel& model, std::vector<int64_t> dayOptions, double minimumReliableSpan,
               QWidget* parent = nullptr);

    PageTable* table() const { return table_; }
    GrowthTableModel* tableModel() const { return rows_; }
    WindowPicker* picker() const { return picker_; }
    QToolButton* reloadButton() const { return reload_; }
    bool showsInspector() const;
    // The detail pane of the selected instance; null when none is shown.
    GrowthDetail* detail() const;
    bool showsEmptyHint() const;
    EmptyHint* emptyHint() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void applyEmptyState();
    void applyGrowth();
    void onSelectedGrowthChanged();
    void updateInspector();

    AppModel& model_;
    std::vector<int64_t> dayOptions_;
    double minimumReliableSpan_;
    bool shownOnce_ = false;

    TintedLabel* caption_ = nullptr;
    WindowPicker* picker_ = nullptr;
    QToolButton* reload_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    PageTable* table_ = nullptr;
    GrowthTableModel* rows_ = nullptr;
    TableSelection* selection_ = nullptr;
    EmptyHint* empty_ = nullptr;
    InspectorPane* pane_ = nullptr;
};

}  // namespace quarn
