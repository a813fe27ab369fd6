// The app's one window, "Quarn": the sidebar of tabs with the collector
// footer, the page of the selected tab (built afresh on every change), the
// toast bar over both, the first-run sheet and the menu commands.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include "app/present/shell/Tab.h"
#include "app/ui/shell/ShellHooks.h"

class QAction;
class QVBoxLayout;

namespace quarn {

class AgentFooterView;
class AppModel;
class Sidebar;
class ToastBar;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize{980, 620};
    // The size it opens at where its screen has room for it.
    static constexpr QSize defaultContentSize{1320, 860};
    // QUARN_TAB is applied again this long after the window is shown.
    static constexpr int tabReapplyMs = 600;

    MainWindow(AppModel& model, ShellHooks hooks, const CommandHandlers& commands, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    // Selects a tab as the sidebar does: the page is built again.
    void setTab(Tab tab);
    QWidget* page() const { return page_; }
    Sidebar* sidebar() const { return sidebar_; }
    ToastBar* toastBar() const { return toast_; }
    AgentFooterView* footer() const { return footer_; }
    QDialog* onboardingSheet() const { return onboarding_; }
    // Puts an open first-run sheet above the window again: raising the window
    // after the sheet opened would otherwise hide the sheet where no window
    // manager keeps a dialog above its parent.
    void raiseSheet();
    // The menu action of a command (null when absent).
    QAction* action(MenuCommand command) const;

Q_SIGNALS:
    // Each time the window is shown (the model is asked to start).
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus(const CommandHandlers& commands);
    void showPage();
    // After a language switch: menus, sidebar and footer in the new language, the page built again.
    void retranslate();
    void syncOnboarding();
    void applyTabFromEnvironment();

    AppModel& model_;
    ShellHooks hooks_;
    Tab tab_;
    Sidebar* sidebar_ = nullptr;
    AgentFooterView* footer_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QWidget* page_ = nullptr;
    ToastBar* toast_ = nullptr;
    QPointer<QDialog> onboarding_;
    std::map<MenuCommand, QAction*> actions_;
};

}  // namespace quarn
