// The heat board: the machine's heat signals as figure cards, a one-line
// verdict and the apps that used the most energy in the chosen window, with
// the app's own processes left out unless the user includes them.
#pragma once

#include <QWidget>

#include <vector>

#include "app/present/HeatBoardPresenter.h"

class QCheckBox;
class QLabel;
class QTableView;

namespace quarn {

class AppModel;
class HeatTableModel;
class MetricChip;
class TintedLabel;
class WindowPicker;

class ThermalView : public QWidget {
    Q_OBJECT

public:
    explicit ThermalView(AppModel& model, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    HeatTableModel* tableModel() const { return rows_; }
    QCheckBox* includeSelfBox() const { return includeSelf_; }
    WindowPicker* picker() const { return picker_; }
    const std::vector<MetricChip*>& cards() const { return cards_; }
    QString verdictText() const;
    // The text under the candidates when there are none.
    QString emptyText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void rebuild();
    // What the platform tells of heat: Linux has no thermal level of the
    // four the board knows and no Low Power Mode, so both stay unknown/off.
    HeatSignals heatSignals() const;

    AppModel& model_;
    std::vector<HeatSort> sortOrder_{HeatSort{}};

    TintedLabel* title_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    WindowPicker* picker_ = nullptr;
    TintedLabel* updated_ = nullptr;
    std::vector<MetricChip*> cards_;
    QLabel* verdictIcon_ = nullptr;
    TintedLabel* verdict_ = nullptr;
    TintedLabel* verdictNote_ = nullptr;
    TintedLabel* candidates_ = nullptr;
    QCheckBox* includeSelf_ = nullptr;
    QTableView* table_ = nullptr;
    HeatTableModel* rows_ = nullptr;
    TintedLabel* noRows_ = nullptr;
    TintedLabel* footer_ = nullptr;
};

}  // namespace quarn
