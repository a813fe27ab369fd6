#include "app/ui/shell/MainWindow.h"

#include <QAction>
#include <QDialog>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/ModelServices.h"
#include "app/model/SettingsState.h"
#include "app/present/shell/FirstWindowSizing.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/shell/AgentFooterView.h"
#include "app/ui/shell/Sidebar.h"
#include "app/ui/shell/ToastBar.h"

namespace quarn {
namespace {

std::optional<std::string> tabVariable(const AppModel& model) {
    const auto& environment = model.services().environment;
    if (!environment) return std::nullopt;
    return environment->value("QUARN_TAB");
}

// A plain surface in one palette colour with a hairline on its right edge.
class SidebarColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::sidebarBackground(palette()));
        painter.fillRect(QRect(width() - 1, 0, 1, height()), Palette::separator(palette()));
    }
};

class PageArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::pageBackground(palette()));
    }
};

// The default size, no larger than the screen's available area: a window
// opens whole on a small screen, as long as its minimum size allows.
QSize openingSize(const QScreen* screen) {
    std::optional<WindowExtent> available;
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        available = WindowExtent{static_cast<double>(area.width()), static_cast<double>(area.height())};
    }
    const auto extent = [](QSize size) {
        return WindowExtent{static_cast<double>(size.width()), static_cast<double>(size.height())};
    };
    const WindowExtent size = FirstWindowSizing::fitted(extent(MainWindow::defaultContentSize),
                                                        extent(MainWindow::minimumContentSize), available);
    return {static_cast<int>(size.width), static_cast<int>(size.height)};
}

}  // namespace

MainWindow::MainWindow(AppModel& model, ShellHooks hooks, const CommandHandlers& commands, QWidget* parent)
    : QMainWindow(parent), model_(model), hooks_(std::move(hooks)), tab_(tab::initialFromEnvironment(tabVariable(model))) {
    setWindowTitle(QStringLiteral("Quarn"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(minimumContentSize);
    const QSize opening = openingSize(screen());
    resize(opening);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    row->addWidget(splitter);

    auto* column = new SidebarColumn(splitter);
    column->setMinimumWidth(Sidebar::minimumWidth);
    column->setMaximumWidth(Sidebar::maximumWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 8, 0, 0);
    columnLayout->setSpacing(0);
    sidebar_ = new Sidebar(column);
    sidebar_->selectTab(tab_);
    columnLayout->addWidget(sidebar_, 1);
    footer_ = new AgentFooterView(model_, hooks_.now, column);
    columnLayout->addWidget(footer_);

    pageArea_ = new PageArea(splitter);
    pageLayout_ = new QVBoxLayout(pageArea_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(column);
    splitter->addWidget(pageArea_);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({Sidebar::idealWidth, opening.width() - Sidebar::idealWidth});
    setCentralWidget(central);

    toast_ = new ToastBar(model_, central);
    connect(sidebar_, &Sidebar::tabSelected, this, &MainWindow::setTab);
    connect(&model_.settings(), &SettingsState::showOnboardingChanged, this, &MainWindow::syncOnboarding);
    // Queued: the settings page switches the language from its own picker,
    // and the page it is on is rebuilt (deleted) by the switch.
    connect(&model_.settings(), &SettingsState::languageChanged, this, &MainWindow::retranslate, Qt::QueuedConnection);
    buildMenus(commands);
    showPage();
}

void MainWindow::buildMenus(const CommandHandlers& commands) {
    for (const auto& content : MenuCommandsPresenter::menus()) {
        QMenu* menu = menuBar()->addMenu(q(content.title));
        for (const auto& entry : content.entries) {
            if (entry.command == MenuCommand::quit) menu->addSeparator();
            QAction* action = menu->addAction(q(entry.title));
            if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(q(entry.shortcut)));
            if (entry.command == MenuCommand::quit) action->setMenuRole(QAction::QuitRole);
            if (const auto handler = commands.find(entry.command); handler != commands.end() && handler->second) {
                connect(action, &QAction::triggered, this, [run = handler->second] { run(); });
            }
            actions_[entry.command] = action;
        }
    }
}

void MainWindow::retranslate() {
    const QList<QAction*> menus = menuBar()->actions();
    int index = 0;
    for (const auto& content : MenuCommandsPresenter::menus()) {
        if (index < menus.size()) menus[index]->setText(q(content.title));
        ++index;
        for (const auto& entry : content.entries) {
            if (QAction* found = action(entry.command)) found->setText(q(entry.title));
        }
    }
    sidebar_->retranslate();
    footer_->reevaluate();
    showPage();
}

QAction* MainWindow::action(MenuCommand command) const {
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::setTab(Tab tab) {
    tab_ = tab;
    sidebar_->selectTab(tab);
    showPage();
}

void MainWindow::showPage() {
    // The old page goes at once: a deferred delete posted before the event
    // loop runs (QUARN_TAB applied from the first show) is never delivered,
    // and a page left alive goes on refreshing and is drawn under the next.
    // Nothing on the stack belongs to the page here: the sidebar, the
    // QUARN_TAB timer and the queued language switch call this.
    if (page_ != nullptr) {
        QWidget* old = page_;
        page_ = nullptr;
        pageLayout_->removeWidget(old);
        delete old;
    }
    page_ = hooks_.makePage ? hooks_.makePage(tab_, model_, pageArea_) : nullptr;
    if (page_ != nullptr) {
        pageLayout_->addWidget(page_);
        page_->show();
    }
    toast_->raise();
}

void MainWindow::applyTabFromEnvironment() {
    const auto named = tab::fromRaw(tabVariable(model_).value_or(""));
    if (named) setTab(*named);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;
    Q_EMIT shown();
    // A development switch: the named tab now, and again once the window
    // has settled, so the first page a screenshot sees is the asked one.
    if (tab::fromRaw(tabVariable(model_).value_or(""))) {
        applyTabFromEnvironment();
        if (hooks_.defer) {
            QPointer<MainWindow> self(this);
            hooks_.defer(tabReapplyMs, [self] {
                if (self) self->applyTabFromEnvironment();
            });
        }
    }
    syncOnboarding();
}

void MainWindow::raiseSheet() {
    if (!onboarding_) return;
    onboarding_->raise();
    onboarding_->activateWindow();
}

void MainWindow::syncOnboarding() {
    if (!model_.settings().showOnboarding()) {
        if (onboarding_) onboarding_->close();
        return;
    }
    if (onboarding_ || !isVisible() || !hooks_.makeOnboarding) return;
    QDialog* sheet = hooks_.makeOnboarding(model_, this);
    if (sheet == nullptr) return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // A sheet closed by the system ends the onboarding through the binding.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (onboarding_ == sheet) onboarding_ = nullptr;
        model_.settings().setShowOnboarding(false);
    });
    onboarding_ = sheet;
    sheet->open();
}

}  // namespace quarn
