// The memory-growth board: process instances ranked by how much their
// memory grew over the chosen window, with the growth detail pane as the
// inspector of the selected instance. The selection lives in the model.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QSplitter;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace quarn {

class AppModel;
class EmptyHint;
class GrowthDetail;
class GrowthTableModel;
class TintedLabel;
class WindowPicker;

class GrowthView : public QWidget {
    Q_OBJECT

public:
    GrowthView(AppModel& model, std::vector<int64_t> dayOptions, double minimumReliableSpan,
               QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    GrowthTableModel* tableModel() const { return rows_; }
    WindowPicker* picker() const { return picker_; }
    QToolButton* reloadButton() const { return reload_; }
    bool showsInspector() const { return showInspector_; }
    // The detail pane of the selected instance; null when none is shown.
    GrowthDetail* detail() const { return detail_; }
    bool showsEmptyHint() const;
    EmptyHint* emptyHint() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void applyEmptyState();
    void applyGrowth();
    void applySelection();
    void onSelectedGrowthChanged();
    void updateInspector();
    void tableSelectionChanged();

    AppModel& model_;
    std::vector<int64_t> dayOptions_;
    double minimumReliableSpan_;
    bool showInspector_ = false;
    bool shownOnce_ = false;
    bool syncing_ = false;  // the table is being brought in line with the model

    TintedLabel* caption_ = nullptr;
    WindowPicker* picker_ = nullptr;
    QToolButton* reload_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QTableView* table_ = nullptr;
    GrowthTableModel* rows_ = nullptr;
    EmptyHint* empty_ = nullptr;
    QStackedWidget* pane_ = nullptr;
    TintedLabel* noSelection_ = nullptr;
    GrowthDetail* detail_ = nullptr;
};

}  // namespace quarn
