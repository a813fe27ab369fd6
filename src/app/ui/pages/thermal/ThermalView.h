// The heat board: the machine's heat signals as figure cards, a one-line
// verdict and the apps that used the most energy in the chosen window, with
// the app's own processes left out unless the user includes them. While
// shown it asks the model to read the heat signals again every few seconds.
#pragma once

#include <QWidget>

#include <vector>

#include "app/present/thermal/ThermalPresenter.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace quarn {

class AppModel;
class ThermalTableModel;
class PageTable;
class MetricChip;
class TintedLabel;
class WindowPicker;

class ThermalView : public QWidget {
    Q_OBJECT

public:
    // Seconds between two readings of the heat signals while shown.
    static constexpr int heatRefreshSeconds = 5;

    explicit ThermalView(AppModel& model, QWidget* parent = nullptr);
    // `energyMeasured` replaces what the platform says of per-process energy (tests).
    ThermalView(AppModel& model, bool energyMeasured, QWidget* parent = nullptr);

    PageTable* table() const { return table_; }
    ThermalTableModel* tableModel() const { return rows_; }
    QCheckBox* includeSelfBox() const { return includeSelf_; }
    WindowPicker* picker() const { return picker_; }
    const std::vector<MetricChip*>& cards() const { return cards_; }
    QString verdictText() const;
    // The text under the candidates when there are none.
    QString emptyText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void rebuild();
    // The model's heat signals, the compositor of the latest sample and
    // whether energy is measured at all.
    HeatSignals heatSignals() const;

    AppModel& model_;
    bool energyMeasured_ = true;
    QTimer* heatTimer_ = nullptr;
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
    PageTable* table_ = nullptr;
    ThermalTableModel* rows_ = nullptr;
    TintedLabel* noRows_ = nullptr;
    TintedLabel* footer_ = nullptr;
};

}  // namespace quarn
