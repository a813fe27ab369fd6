// The status-area panel: a frameless popup, 340 wide, with the verdict, the
// memory bar and its four figures, the four largest app groups (a click
// selects the group and brings the main window forward), today's
// memory-pressure events, the four buttons and the collector line. It reads
// the model afresh whenever the model publishes while it is shown.
#pragma once

#include <QFrame>
#include <array>
#include <functional>

#include "app/present/menubar/MenuBarPanelPresenter.h"

class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace quarn {

class AppModel;
class MemoryBar;
class MenuChip;
class StatusDot;
class TintedLabel;

class MenuBarPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int panelWidth = 340;

    // `run` carries out a command (open the main window, deep scan, check
    // for updates, quit); the panel closes before it runs.
    MenuBarPanel(AppModel& model, std::function<void(MenuCommand)> run, QWidget* parent = nullptr);

    // Reads the model and lays out what the presenter returns.
    void refresh();
    const MenuBarPanelContent& content() const { return content_; }

    // For tests: the visible group rows and the buttons, in their order.
    std::vector<QPushButton*> groupButtons() const;
    std::vector<QToolButton*> buttons() const;
    QLabel* pressureLabel() const;
    MenuChip* chip(std::size_t index) const { return chips_.at(index); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void selectGroup(std::size_t row);
    void runCommand(MenuCommand command);

    AppModel& model_;
    std::function<void(MenuCommand)> run_;
    MenuBarPanelContent content_;

    QLabel* headerIcon_ = nullptr;
    TintedLabel* headline_ = nullptr;
    TintedLabel* detail_ = nullptr;
    QWidget* memory_ = nullptr;
    MemoryBar* bar_ = nullptr;
    std::array<MenuChip*, 4> chips_{};
    TintedLabel* groupsPlaceholder_ = nullptr;
    std::array<QPushButton*, MenuBarPanelPresenter::maxGroups> groupRows_{};
    std::array<QLabel*, MenuBarPanelPresenter::maxGroups> groupNames_{};
    std::array<TintedLabel*, MenuBarPanelPresenter::maxGroups> groupCounts_{};
    std::array<TintedLabel*, MenuBarPanelPresenter::maxGroups> groupMemory_{};
    TintedLabel* pressure_ = nullptr;
    std::array<QToolButton*, 4> buttons_{};
    StatusDot* footerDot_ = nullptr;
    TintedLabel* footerTitle_ = nullptr;
    TintedLabel* footerNote_ = nullptr;
};

}  // namespace quarn
