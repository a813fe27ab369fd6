// The memory verdict card: the level's symbol and headline with a help
// popover, the verdict's details, the CPU, load and process chips, and (with
// a machine sample) the memory bar and the memory chips. It formats only
// the values it is given; callers pass the model's figures after each sample.
#pragma once

#include <QFrame>
#include <QPointer>
#include <optional>
#include <vector>

#include "app/present/common/VerdictCardPresenter.h"
#include "app/ui/components/CachedBackground.h"

class QHBoxLayout;
class QPainter;
class QToolButton;
class QVBoxLayout;

namespace quarn {

class MemoryBar;
class MetricChip;
class TintedLabel;

class VerdictCard : public QFrame {
    Q_OBJECT

public:
    explicit VerdictCard(QWidget* parent = nullptr);

    void setInputs(const std::optional<Verdict>& verdict, const std::optional<MachineSample>& machine,
                   int64_t processCount, const std::optional<SwapTrend>& swapTrend);
    const VerdictCardContent& content() const { return content_; }

    // The help popover is open (from a press of the help button until it closes).
    bool showHelp() const { return showHelp_; }
    void setShowHelp(bool show);
    QToolButton* helpButton() const { return help_; }
    QWidget* helpPopover() const { return popover_; }
    MemoryBar* memoryBar() const { return bar_; }
    const std::vector<MetricChip*>& machineChips() const { return machineChips_; }
    const std::vector<MetricChip*>& memoryChips() const { return memoryChips_; }
    // How often new content was handed to the widgets, and how often the
    // cached frame was drawn (a resize, a palette or level change).
    int renders() const { return renders_; }
    int backgroundRenders() const { return background_.renders(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void drawBackground(QPainter& painter) const;

    VerdictCardContent content_;
    bool rendered_ = false;
    bool showHelp_ = false;
    CachedBackground background_;  // the frame and its wash in the level's colour
    int renders_ = 0;

    QWidget* levelIcon_ = nullptr;
    TintedLabel* headline_ = nullptr;
    QToolButton* help_ = nullptr;
    QVBoxLayout* details_ = nullptr;
    TintedLabel* note_ = nullptr;
    MemoryBar* bar_ = nullptr;
    QWidget* memoryRow_ = nullptr;
    std::vector<MetricChip*> machineChips_;
    std::vector<MetricChip*> memoryChips_;
    QPointer<QWidget> popover_;
};

}  // namespace quarn
