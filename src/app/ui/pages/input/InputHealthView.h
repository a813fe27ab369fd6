// The input-health page: signals that explain slow keyboard or mouse input
// (compositor CPU, thermal state, power saver, displays, global event
// taps), the warnings they lead to, and every event tap in a table. While
// shown it rescans taps and displays every 5 seconds, off the GUI thread,
// and asks the model to read the heat signals again with each scan.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/present/input/InputHealthPresenter.h"

class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quarn {

class AppModel;
class Executor;
class InputTapTableModel;
class MetricChip;
class TintedLabel;

class InputHealthView : public QWidget {
    Q_OBJECT

public:
    // What one scan returns: the event taps and the displays.
    struct ScanResult {
        std::vector<EventTapInfo> taps;
        DisplayInfo display;
    };
    // Runs one scan; called on a worker thread with what was read on the GUI thread.
    using Scanner = std::function<ScanResult(const DisplaySource&)>;

    explicit InputHealthView(AppModel& model, QWidget* parent = nullptr);
    // `scanner` replaces the system's scanners (tests).
    InputHealthView(AppModel& model, Scanner scanner, QWidget* parent = nullptr);

    // One scan now; the loop is not restarted or delayed.
    void refresh();
    bool isLooping() const { return looping_; }
    const std::vector<EventTapInfo>& taps() const { return taps_; }
    const DisplayInfo& display() const { return display_; }
    double lastScan() const { return lastScan_; }
    QString updatedText() const;
    std::vector<MetricChip*> cards() const { return cards_; }
    std::vector<QString> warningTexts() const;
    bool showsTapTable() const;
    QToolButton* refreshButton() const { return refresh_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scan(bool fromLoop);
    void store(const ScanResult& result, bool fromLoop);
    void render();
    void retranslate();
    InputHealthInput input() const;

    AppModel& model_;
    Scanner scanner_;
    std::vector<EventTapInfo> taps_;
    DisplayInfo display_;
    double lastScan_ = InputHealthPresenter::farPast;
    bool looping_ = false;
    QTimer* loopTimer_ = nullptr;

    TintedLabel* title_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    TintedLabel* updated_ = nullptr;
    QToolButton* refresh_ = nullptr;
    std::vector<MetricChip*> cards_;
    QVBoxLayout* warnings_ = nullptr;
    TintedLabel* tapsTitle_ = nullptr;
    TintedLabel* tapsNote_ = nullptr;
    TintedLabel* tapsRegistration_ = nullptr;
    QStackedWidget* tapArea_ = nullptr;
    TintedLabel* noTaps_ = nullptr;
    QTableView* table_ = nullptr;
    InputTapTableModel* rows_ = nullptr;
    TintedLabel* explanation_ = nullptr;
};

}  // namespace quarn
