// The main window: the tab from QUARN_TAB (at creation, on show and 0.6 s
// later), a page built afresh on every tab change, the toast bar, the
// collector footer, the menu commands and the first-run sheet.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/SettingsState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/shell/AgentFooterView.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/PageFactory.h"
#include "app/ui/shell/Sidebar.h"
#include "app/ui/shell/ToastBar.h"

namespace quarn {
namespace {

constexpr double now = 1'700'000'000;

struct Harness {
    FakeModelServices fake;
    std::unique_ptr<AppModel> model;
    std::vector<Tab> built;                                    // tabs the page factory was asked for
    std::vector<std::pair<int, std::function<void()>>> later;  // deferred jobs with their delay
    double clock = now;
    int sheets = 0;

    explicit Harness(std::optional<std::string> tabVariable = std::nullopt) {
        if (tabVariable) fake.environment->set("QUARN_TAB", *tabVariable);
        model = std::make_unique<AppModel>(fake.services());
    }

    ShellHooks hooks() {
        ShellHooks h;
        h.makePage = [this](Tab tab, AppModel& m, QWidget* parent) {
            built.push_back(tab);
            return makePage(tab, m, parent);
        };
        h.makeOnboarding = [this](AppModel&, QWidget* parent) {
            ++sheets;
            return new QDialog(parent);
        };
        h.defer = [this](int ms, std::function<void()> job) { later.emplace_back(ms, std::move(job)); };
        h.now = [this] { return clock; };
        return h;
    }

    void runLater() {
        auto jobs = std::move(later);
        later.clear();
        for (auto& [ms, job] : jobs) job();
    }
};

TEST(MainWindowTest, TheWindowIsQuarnWithItsSizes) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    EXPECT_EQ(window.windowTitle(), "Quarn");
    EXPECT_EQ(window.minimumSize(), QSize(980, 620));
    // 1320 × 860 where the screen has room, else no larger than the screen
    // down to the minimum (the test's screen is smaller than that).
    const QSize screen = window.screen()->availableGeometry().size();
    EXPECT_EQ(window.size(), QSize(1320, 860).boundedTo(screen).expandedTo(QSize(980, 620)));
    EXPECT_EQ(window.tab(), Tab::now);
}

TEST(MainWindowTest, QuarnTabIsAppliedAtCreationOnShowAndLater) {
    Harness h("settings");
    MainWindow window(*h.model, h.hooks(), {});
    EXPECT_EQ(window.tab(), Tab::settings);  // creation
    ASSERT_EQ(h.built, std::vector<Tab>{Tab::settings});

    window.setTab(Tab::disk);  // the user picks another page before the window shows
    window.show();
    EXPECT_EQ(window.tab(), Tab::settings);  // on show
    ASSERT_EQ(h.later.size(), 1u);
    EXPECT_EQ(h.later[0].first, 600);

    window.sidebar()->selectTab(Tab::timeline);  // a pick within the 0.6 s
    EXPECT_EQ(window.tab(), Tab::timeline);
    h.runLater();
    EXPECT_EQ(window.tab(), Tab::settings);  // replaced once more
    EXPECT_EQ(window.sidebar()->currentTab(), Tab::settings);
}

TEST(MainWindowTest, AnUnknownOrCapitalisedTabChangesNothing) {
    for (const char* value : {"Disk", "memory", ""}) {
        Harness h(value);
        MainWindow window(*h.model, h.hooks(), {});
        EXPECT_EQ(window.tab(), Tab::now) << value;
        window.setTab(Tab::growth);
        window.show();
        EXPECT_EQ(window.tab(), Tab::growth) << value;
        EXPECT_TRUE(h.later.empty()) << value;
    }
}

TEST(MainWindowTest, EveryTabChangeBuildsThePageAfresh) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    QPointer<QWidget> first = window.page();
    ASSERT_FALSE(first.isNull());
    window.sidebar()->setCurrentItem(window.sidebar()->itemFor(Tab::disk));
    EXPECT_EQ(window.tab(), Tab::disk);
    window.sidebar()->setCurrentItem(window.sidebar()->itemFor(Tab::now));
    EXPECT_EQ(h.built, (std::vector<Tab>{Tab::now, Tab::disk, Tab::now}));
    EXPECT_TRUE(first.isNull());
}

// Runs the event loop once round, as the program's own loop would.
void spinEventLoop() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pages of the window still alive: the page area's own widgets.
int livePages(const MainWindow& window) {
    QWidget* area = window.page() != nullptr ? window.page()->parentWidget() : nullptr;
    if (area == nullptr) return 0;
    int pages = 0;
    for (QObject* child : area->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && widget->isWidgetType()) ++pages;
    }
    return pages;
}

// QUARN_TAB replaces the first page from the window's first show, which
// comes before the event loop runs; the page it replaced must not live on
// under the new one, refreshing, once the loop runs.
TEST(MainWindowTest, ThePageAQuarnTabReplacesIsGoneWhenTheLoopRuns) {
    Harness h("growth");
    MainWindow window(*h.model, h.hooks(), {});
    QPointer<QWidget> first = window.page();
    ASSERT_FALSE(first.isNull());
    window.show();  // applies QUARN_TAB again: a new page
    ASSERT_NE(window.page(), first.data());
    QPointer<QWidget> second = window.page();

    spinEventLoop();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(livePages(window), 1);

    // The reapply 0.6 s later and a pick in the sidebar, from inside the loop.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        h.runLater();
        window.sidebar()->selectTab(Tab::timeline);
        loop.quit();
    });
    loop.exec();
    spinEventLoop();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(window.tab(), Tab::timeline);
    EXPECT_EQ(livePages(window), 1);
}

TEST(MainWindowTest, ALanguageSwitchFromThePageItselfRebuildsItAfterward) {
    Harness h("settings");
    MainWindow window(*h.model, h.hooks(), {});
    window.show();
    QPointer<QWidget> page = window.page();
    // The settings page switches the language from its own picker: the page
    // must outlive the switch's call and be replaced once the loop runs.
    h.model->settings().setLanguage(AppLanguage::chinese);
    EXPECT_FALSE(page.isNull());
    spinEventLoop();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(livePages(window), 1);
    EXPECT_EQ(window.tab(), Tab::settings);
    h.model->settings().setLanguage(AppLanguage::english);
    spinEventLoop();
}

TEST(MainWindowTest, SidebarSelectionCannotBeClearedOrPutOnAHeader) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    Sidebar* sidebar = window.sidebar();
    sidebar->setCurrentItem(sidebar->item(0));  // the "Diagnose" header
    EXPECT_EQ(window.tab(), Tab::now);
    EXPECT_EQ(sidebar->currentItem(), sidebar->itemFor(Tab::now));
    EXPECT_EQ(h.built.size(), 1u);
}

TEST(MainWindowTest, ToastIsShownTintedAndRestartedByANewId) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    window.show();
    ToastBar* bar = window.toastBar();
    EXPECT_FALSE(bar->isVisible());

    h.model->showToast("Could not stop", true);
    ASSERT_TRUE(bar->look().has_value());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->look()->text, "Could not stop");
    EXPECT_EQ(bar->look()->border, Tint::red);
    EXPECT_EQ(bar->entrances(), 1);
    EXPECT_EQ(bar->animation().state(), QAbstractAnimation::Running);

    h.model->showToast("Could not stop", true);  // same text, new id: animates again
    EXPECT_EQ(bar->entrances(), 2);
    h.model->showToast("Saved", false);
    EXPECT_EQ(bar->look()->border, Tint::green);
    EXPECT_EQ(bar->entrances(), 3);
}

// A toast is shown whole: a long one wraps within the window (at its
// smallest, in both languages) and the bar grows to hold its lines, while
// a short one keeps its one-line capsule.
TEST(MainWindowTest, ToastShowsItsWholeTextWithinTheWindow) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    window.resize(MainWindow::minimumContentSize);
    window.show();
    QApplication::processEvents();
    ToastBar* bar = window.toastBar();
    const QWidget* host = bar->parentWidget();
    const QFontMetrics metrics(bar->font());
    const std::string folder = "/home/someone/Downloads/quarn-builds/2024-11-14/a folder with a long name/build-release";
    const std::string texts[] = {
        "The user's service manager cannot be reached from this session (su -, sudo -u, ssh), so the collector's unit "
        "was left as it is: install it again from " + folder,
        "No login entry can start the collector from " + folder + "/QuarnAgent: its path holds \"\\\", which the "
        "desktops read in different ways at login. Move Quarn to another folder and install again.",
        "无法从 " + folder + "/QuarnAgent 启动收集器的登录项：其路径含有“\\”，各桌面在登录时的读法不同。请把 Quarn "
        "移到另一个文件夹后重新安装。",
        folder + folder + folder + folder,  // one word longer than the window
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        h.model->showToast(text, true);
        QApplication::processEvents();
        const QStringList lines = bar->lines();
        EXPECT_GT(lines.size(), 1);
        QString shown = lines.join("");
        QString whole = QString::fromStdString(text);
        shown.remove(' ');
        whole.remove(' ');
        EXPECT_EQ(shown, whole) << "every character is drawn, none cut";
        const QRect placed = bar->geometry();
        EXPECT_GE(placed.left(), 20);
        EXPECT_LE(placed.right(), host->width() - 20);
        EXPECT_EQ(placed.height(), static_cast<int>(lines.size()) * metrics.lineSpacing() - metrics.leading() + 18);
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), placed.width() - 28);
    }

    h.model->showToast("Saved", false);
    QApplication::processEvents();
    EXPECT_EQ(bar->lines(), QStringList{"Saved"});
    EXPECT_EQ(bar->height(), metrics.height() + 18);
    EXPECT_EQ(bar->width(), metrics.horizontalAdvance("Saved") + 30);
}

// The toast slides in over many frames: its text is laid out once per
// text and window size, not once or twice a frame.
TEST(MainWindowTest, ToastLaysOutItsTextOncePerTextAndWindowSize) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    window.resize(MainWindow::minimumContentSize);
    window.show();
    QApplication::processEvents();
    ToastBar* bar = window.toastBar();
    h.model->showToast("The user's service manager cannot be reached from this session (su -, sudo -u, ssh), so "
                       "the collector's unit was left as it is: install it again from /home/someone/Downloads/"
                       "quarn-builds/2024-11-14/a folder with a long name/build-release",
                       true);
    const QStringList lines = bar->lines();
    ASSERT_GT(lines.size(), 1);
    const int laidOut = bar->layouts();
    for (int frame = 1; frame <= 20; ++frame) {
        bar->setReveal(frame / 20.0);
        bar->repaint();
    }
    EXPECT_EQ(bar->layouts(), laidOut) << "no frame lays the text out again";
    EXPECT_EQ(bar->lines(), lines);

    window.resize(window.width() + 300, window.height());
    QApplication::processEvents();
    EXPECT_EQ(bar->layouts(), laidOut + 1) << "a wider window, one new layout";
    EXPECT_LE(bar->lines().size(), lines.size());
    h.model->showToast("Saved", false);
    EXPECT_EQ(bar->lines(), QStringList{"Saved"});
    EXPECT_EQ(bar->layouts(), laidOut + 2) << "a new text, one new layout";
}

TEST(MainWindowTest, FooterFollowsStatusAndTime) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    AgentFooterView* footer = window.footer();
    EXPECT_FALSE(footer->content().running);
    EXPECT_EQ(footer->content().title, "Collector not running");
    EXPECT_FALSE(footer->content().lastWrite.has_value());
    EXPECT_TRUE(footer->ageTimer().isActive());
    EXPECT_LE(footer->ageTimer().interval(), 30000);

    h.fake.collector->currentStatus.lastFlush = static_cast<int64_t>(now) - 100;
    h.fake.clock->setWall(now);
    h.model->start();
    h.fake.settle();
    ASSERT_TRUE(h.model->history().agentStatus().has_value());
    EXPECT_TRUE(footer->content().running);
    EXPECT_EQ(footer->content().lastWrite, "Last write 1 min ago");

    // Nothing new is published, but the flush ages past 180 s.
    h.clock = now + 90;
    footer->ageTimer().timeout({});
    EXPECT_FALSE(footer->content().running);
}

TEST(MainWindowTest, MenuCommandsCarryTitlesShortcutsAndHandlers) {
    Harness h;
    std::vector<MenuCommand> ran;
    CommandHandlers commands;
    for (MenuCommand c : {MenuCommand::openPanel, MenuCommand::checkForUpdates, MenuCommand::openDataFolder,
                          MenuCommand::quit, MenuCommand::refreshNow, MenuCommand::deepScan}) {
        commands[c] = [&ran, c] { ran.push_back(c); };
    }
    MainWindow window(*h.model, h.hooks(), commands);
    struct Expected {
        MenuCommand command;
        const char* title;
        const char* shortcut;
    };
    const Expected expected[] = {
        {MenuCommand::openPanel, "Open panel", "Ctrl+Shift+O"},
        {MenuCommand::refreshNow, "Refresh now", "Ctrl+R"},
        {MenuCommand::deepScan, "Deep scan (reads open files)", "Ctrl+Shift+D"},
        {MenuCommand::checkForUpdates, "Check for updates…", ""},
        {MenuCommand::openDataFolder, "Open data folder", ""},
    };
    for (const auto& e : expected) {
        QAction* action = window.action(e.command);
        ASSERT_NE(action, nullptr) << e.title;
        EXPECT_EQ(action->text().toStdString(), e.title);
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(e.shortcut))) << e.title;
        action->trigger();
        EXPECT_EQ(ran.back(), e.command) << e.title;
    }
    EXPECT_EQ(window.menuBar()->actions().size(), 2);
}

TEST(MainWindowTest, OnboardingSheetFollowsTheModel) {
    Harness h;
    MainWindow window(*h.model, h.hooks(), {});
    h.model->settings().setShowOnboarding(true);
    window.show();
    ASSERT_NE(window.onboardingSheet(), nullptr);
    EXPECT_EQ(h.sheets, 1);
    EXPECT_TRUE(window.onboardingSheet()->isVisible());
    EXPECT_EQ(window.onboardingSheet()->windowModality(), Qt::WindowModal);

    // Dismissed by the system: the binding clears the flag.
    window.onboardingSheet()->reject();
    EXPECT_FALSE(h.model->settings().showOnboarding());

    // Finished by the sheet itself: the flag goes false and the sheet closes.
    h.model->settings().setShowOnboarding(true);
    ASSERT_NE(window.onboardingSheet(), nullptr);
    QPointer<QDialog> sheet = window.onboardingSheet();
    h.model->settings().setShowOnboarding(false);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
}

}  // namespace
}  // namespace quarn
