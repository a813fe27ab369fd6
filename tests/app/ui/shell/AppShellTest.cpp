// The shell: the model starts once however often it is asked, the menu
// commands reach the model, a closed window comes back, the first-window
// sizing leaves a wide window that fits alone and fits one that does not,
// and one instance per user.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLocalSocket>
#include <QScreen>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/shell/AppShell.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SingleInstance.h"
#include "app/ui/UpdaterController.h"
#include "app/ui/DesktopServices.h"
#include "kit/support/Paths.h"

namespace quarn {
namespace {

struct ShellHarness {
    FakeModelServices fake;
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(fake.services());
    std::vector<std::pair<std::string, std::string>> told;
    UpdaterController updater{"", "1.0.0", [this](const std::string& t, const std::string& m) { told.emplace_back(t, m); }};
    std::vector<std::function<void()>> later;

    ShellHooks hooks() {
        ShellHooks h = ShellHooks::standard();
        h.defer = [this](int, std::function<void()> job) { later.push_back(std::move(job)); };
        h.now = [] { return 1'700'000'000.0; };
        return h;
    }
};

TEST(AppShellTest, StartAskedTwiceDoesTheWorkOnce) {
    ShellHarness h;
    AppShell shell(*h.model, h.hooks(), h.updater);
    shell.launch(false);  // the launch task and the window's on-show both ask
    h.fake.settle();
    EXPECT_TRUE(h.model->isStarted());
    EXPECT_EQ(*h.fake.samplersMade, 1);
    EXPECT_EQ(*h.fake.opens, 1);

    // Closing and reopening the window asks again and changes nothing.
    QPointer<MainWindow> first = shell.window();
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    shell.showMainWindow();
    h.fake.settle();
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_TRUE(shell.window()->isVisible());
    EXPECT_EQ(*h.fake.samplersMade, 1);
    EXPECT_EQ(*h.fake.opens, 1);
}

TEST(AppShellTest, MenuCommandsCallTheModel) {
    ShellHarness h;
    AppShell shell(*h.model, h.hooks(), h.updater);
    shell.launch(false);
    h.fake.settle();
    const std::size_t before = h.fake.live->posted();
    shell.window()->action(MenuCommand::refreshNow)->trigger();
    EXPECT_EQ(h.fake.live->posted(), before + 1);
    shell.window()->action(MenuCommand::deepScan)->trigger();
    EXPECT_EQ(h.fake.live->posted(), before + 2);
    h.fake.settle();
    ASSERT_TRUE(h.model->toast().has_value());
    EXPECT_EQ(h.model->toast()->text, "Deep scan finished: attribution refined from open files");

    shell.window()->action(MenuCommand::checkForUpdates)->trigger();
    ASSERT_EQ(h.told.size(), 1u);
    EXPECT_EQ(h.told[0].second, "This build has no update feed.");
}

// Where no file manager answers and no opener (xdg-open) exists, as under
// the offscreen platform, opening a folder or showing a file says so with
// the path instead of doing nothing.
TEST(AppShellTest, AFolderNothingCouldOpenIsToldWithItsPath) {
    ShellHarness h;
    {
        AppShell shell(*h.model, h.hooks(), h.updater);
        shell.launch(false);
        h.fake.settle();
        shell.window()->action(MenuCommand::openDataFolder)->trigger();
        ASSERT_TRUE(h.model->toast().has_value());
        EXPECT_TRUE(h.model->toast()->isError);
        EXPECT_EQ(h.model->toast()->text, "No file manager or opener (xdg-open) answered; the path is " +
                                              Paths::supportDirectory().string());
    }
    // Gone with the shell: nothing is told to a model that may be gone too.
    h.model->showToast("before");
    DesktopServices::system()->openFolder("/nowhere");
    EXPECT_EQ(h.model->toast()->text, "before");
}

TEST(AppShellTest, OpenPanelBringsTheWindowBackWithTheSameModel) {
    ShellHarness h;
    AppShell shell(*h.model, h.hooks(), h.updater);
    shell.launch(true);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    shell.window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.window(), nullptr);
    h.model->showToast("still here");
    shell.commands().at(MenuCommand::openPanel)();
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_TRUE(shell.window()->isVisible());
    EXPECT_EQ(h.model->toast()->text, "still here");
    QApplication::setQuitOnLastWindowClosed(true);
}

TEST(AppShellTest, AWideFirstWindowKeepsItsSize) {
    ShellHarness h;
    AppShell shell(*h.model, h.hooks(), h.updater);
    shell.launch(false);
    ASSERT_EQ(h.later.size(), 1u);  // the sizing, 0.15 s after launch
    shell.window()->resize(1320, 860);
    const QRect before = shell.window()->frameGeometry();
    AppShell::sizeFirstWindow(shell.window(), QRect(0, 0, 1600, 1000));
    EXPECT_EQ(shell.window()->frameGeometry(), before);
    EXPECT_TRUE(shell.window()->isVisible());
}

// The test's screen is narrower than the window's minimum width and lower
// than its default height: the window opens at its minimum width and the
// screen's height, and the sizing, which sees the frame, brings the frame
// within the screen, its top-left corner (with the title bar) on it.
TEST(AppShellTest, AFirstWindowLargerThanItsScreenIsFittedToIt) {
    ShellHarness h;
    AppShell shell(*h.model, h.hooks(), h.updater);
    shell.launch(false);
    MainWindow& window = *shell.window();
    const QRect screen = window.screen()->availableGeometry();
    const int minimumWidth = MainWindow::minimumContentSize.width();
    ASSERT_LT(screen.width(), minimumWidth);
    ASSERT_LT(screen.height(), 860);
    EXPECT_EQ(window.size(), QSize(minimumWidth, screen.height()));
    ASSERT_EQ(h.later.size(), 1u);
    window.resize(1320, 860);
    h.later[0]();
    EXPECT_EQ(window.width(), minimumWidth);
    EXPECT_EQ(window.frameGeometry().height(), screen.height());
    EXPECT_EQ(window.frameGeometry().topLeft(), screen.topLeft());

    // A screen wide enough but low: only the height gives way, frame and all.
    window.resize(1320, 860);
    const QRect low(0, 0, 1366, 741);
    AppShell::sizeFirstWindow(&window, low);
    EXPECT_EQ(window.width(), 1320);
    EXPECT_EQ(window.frameGeometry().height(), low.height());
    EXPECT_TRUE(low.contains(window.frameGeometry()));
}

TEST(AppShellTest, ANarrowFirstWindowFitsItsScreen) {
    QWidget window;
    window.resize(900, 600);
    window.show();
    AppShell::sizeFirstWindow(&window);
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_EQ(window.width(), std::min(screen.width() - 60, 1380));
    EXPECT_EQ(window.height(), std::min(screen.height() - 60, 900));
}

TEST(SingleInstanceTest, ASecondStartAsksTheFirstToRaiseAndLeaves) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int raised = 0;
    QEventLoop loop;
    QObject::connect(&first, &SingleInstance::raiseRequested, &loop, [&] {
        ++raised;
        loop.quit();
    });

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a bound, not a wait: the message is already sent
    if (raised == 0) loop.exec();
    EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace quarn
