// The status-area label and panel over a model with fake services: the icon
// is drawn again only when its symbol or figure changes, a figure chosen in
// the settings shows at once (no polling), a group click selects the group
// and brings the main window forward, and the tray opens the panel when a
// tray host runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/SettingsState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/menubar/MenuBarLabel.h"
#include "app/ui/menubar/MenuBarPanel.h"
#include "app/ui/menubar/MenuBarTray.h"
#include "app/ui/menubar/MenuChip.h"
#include "app/ui/components/Palette.h"

namespace quarn {
namespace {

// Builds a sample whose groups get descending footprints, (groups − k) MiB each, so group k ranks
// k-th. Memory use is usedPercent MiB of 100 MiB, so the label's percentage figure equals
// usedPercent (50 gives "50%").
LiveOutput sampleOf(int groups, int64_t usedPercent) {
    LiveOutput out;
    for (int k = 0; k < groups; ++k) {
        AppGroup g;
        g.id = "app:g" + std::to_string(k);
        g.name = "Group " + std::to_string(k);
        g.processes.resize(static_cast<std::size_t>(k + 1));
        // With groups = 3, footprints come out as 3, 2 and 1 MiB for app:g0, app:g1 and app:g2.
        g.footprint = int64_t{groups - k} << 20;
        out.groups.push_back(g);
    }
    // 300 processes and 12.5% CPU give the "300" and "13%" figures and the "12.5%" chip checked
    // below.
    out.processCount = 300;
    out.machine.memTotal = 100LL << 20;
    out.machine.memApp = usedPercent << 20;
    out.machine.memAvailable = 20LL << 20;
    out.machine.cpuBusy = 12.5;
    // Matches the wall clock set in SetUp, so the sample is dated at the fake present.
    out.date = 1'700'000'000;
    return out;
}

class MenuBarTest : public testing::Test {
protected:
    void SetUp() override {
        // English is fixed so that tooltip, headline and menu titles can be compared as literal
        // strings.
        L10n::setLanguage(AppLanguage::english, false);
        fakes.clock->setWall(1'700'000'000);
        model = std::make_unique<AppModel>(fakes.services());
    }
    void TearDown() override {
        // A zero timeout, so teardown does not wait on background work that the fakes have already
        // settled.
        model->shutdown(std::chrono::milliseconds(0));
    }
    // The sampler's output must be set before start(), because settle() runs the first sample at
    // once. processEvents() then delivers the model's queued signals to the widgets.
    void start(const LiveOutput& output) {
        fakes.sampler->last = output;
        model->start();
        fakes.settle();
        QApplication::processEvents();
    }
    void sample(const LiveOutput& output) {
        fakes.sampler->last = output;
        // Moves the fake clock by exactly the live pause, so the model takes its next sample
        // during settle() without real waiting.
        fakes.clock->advance(AppModel::livePauseSeconds);
        fakes.settle();
        QApplication::processEvents();
    }
    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
};

TEST_F(MenuBarTest, LabelDrawsAgainOnlyWhenSymbolOrFigureChange) {
    QSystemTrayIcon tray;
    MenuBarLabel label(*model, tray);
    // The constructor draws once with no figure, since no sample has been taken yet.
    EXPECT_EQ(label.renderCount(), 1) << "the icon alone before the first sample";
    EXPECT_FALSE(label.content().figure.has_value());
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Quarn \u00B7 Sampling…"));

    start(sampleOf(3, 50));
    ASSERT_TRUE(label.content().figure.has_value());
    EXPECT_EQ(*label.content().figure, "50%");
    const int afterFirst = label.renderCount();
    EXPECT_EQ(afterFirst, 2);
    EXPECT_FALSE(tray.icon().isNull());

    // Five groups instead of three but still 50%, so neither the symbol nor the figure changes.
    sample(sampleOf(5, 50));  // other groups, same figure
    // An explicit refresh must still not redraw when nothing visible differs.
    label.refresh();
    EXPECT_EQ(label.renderCount(), afterFirst);

    sample(sampleOf(5, 61));
    EXPECT_EQ(*label.content().figure, "61%");
    EXPECT_EQ(label.renderCount(), afterFirst + 1);
}

TEST_F(MenuBarTest, LabelFollowsTheChosenFigureAsItIsChosen) {
    QSystemTrayIcon tray;
    MenuBarLabel label(*model, tray);
    start(sampleOf(2, 40));
    EXPECT_EQ(*label.content().figure, "40%");
    // No refresh and no time passing: the settings' change signal alone redraws the label.
    model->settings().setMenuBarMetric("processes");
    EXPECT_EQ(*label.content().figure, "300");
    model->settings().setMenuBarMetric("cpu");
    EXPECT_EQ(*label.content().figure, "13%");
    // The choice is written through to the fake defaults under the same key that a restart reads.
    EXPECT_EQ(fakes.defaults->stringFor(SettingsState::menuBarMetricKey), std::optional<std::string>("cpu"));
}

TEST_F(MenuBarTest, LabelStartsWithTheStoredFigure) {
    // Uses a separate set of fakes whose defaults already hold "processes", standing in for
    // settings left by an earlier run. The fixture's model is not used here.
    FakeModelServices stored;
    stored.defaults->set(SettingsState::menuBarMetricKey, std::string("processes"));
    stored.sampler->last = sampleOf(2, 40);
    AppModel restarted(stored.services());
    QSystemTrayIcon tray;
    // The label exists before start(), so its first figure must come from the stored choice and
    // not from the default metric.
    MenuBarLabel label(restarted, tray);
    restarted.start();
    stored.settle();
    ASSERT_TRUE(label.content().figure.has_value());
    EXPECT_EQ(*label.content().figure, "300");
    // This model is local to the test, so TearDown does not shut it down and it is shut down here.
    restarted.shutdown(std::chrono::milliseconds(0));
}

TEST_F(MenuBarTest, PanelShowsTheModelAndAGroupClickOpensTheWindow) {
    start(sampleOf(6, 70));
    std::vector<MenuCommand> ran;
    MenuBarPanel panel(*model, [&](MenuCommand command) { ran.push_back(command); });
    panel.show();
    QApplication::processEvents();
    // The panel keeps its fixed width once shown.
    EXPECT_EQ(panel.width(), MenuBarPanel::panelWidth);
    EXPECT_EQ(panel.chip(1)->value(), QStringLiteral("70%"));
    EXPECT_EQ(panel.chip(3)->value(), QStringLiteral("12.5%"));
    EXPECT_FALSE(panel.pressureLabel()->isVisible());

    const auto rows = panel.groupButtons();
    // Six groups were sampled, but only four rows appear.
    ASSERT_EQ(rows.size(), 4u);
    for (QPushButton* row : rows) EXPECT_TRUE(row->isVisible());
    rows[2]->click();
    // Rows follow the descending footprints, so the third row is app:g2.
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g2"));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], MenuCommand::openPanel);
    EXPECT_FALSE(panel.isVisible()) << "the panel closes before the window comes forward";

    panel.show();
    QApplication::processEvents();
    const auto buttons = panel.buttons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("Check for updates"));
    // Buttons 0 and 1 both send openPanel, and each click hides the panel, so it is shown again
    // before the next click.
    buttons[0]->click();
    panel.show();
    buttons[1]->click();
    panel.show();
    buttons[3]->click();
    EXPECT_EQ(ran, (std::vector<MenuCommand>{MenuCommand::openPanel, MenuCommand::openPanel, MenuCommand::deepScan,
                                             MenuCommand::quit}));
    // The open-panel buttons leave the selection made by the earlier row click in place.
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g2"))
        << "Open panel writes no selection";
}

// The "×N" count and the memory figure of a group row are drawn in the
// panel's secondary colour, as the rest of its secondary texts, not near
// black: the text pixel that differs most from the background has that colour.
TEST_F(MenuBarTest, GroupRowFiguresAreDrawnInTheSecondaryColour) {
    start(sampleOf(3, 50));
    MenuBarPanel panel(*model, {});
    panel.show();
    QApplication::processEvents();
    const auto rows = panel.groupButtons();
    ASSERT_GE(rows.size(), 2u);
    const QColor secondary = Palette::color(Tint::secondary, panel.palette());
    // Takes the top-left pixel as background and returns the pixel with the largest summed RGB
    // distance from it. That pixel is the darkest text stroke, not an anti-aliased edge.
    const auto inkOf = [](QWidget* label) {
        const QImage image = label->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        QColor ink = background;
        int farthest = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                              std::abs(c.blue() - background.blue());
                if (d > farthest) {
                    farthest = d;
                    ink = c;
                }
            }
        }
        return ink;
    };
    int checked = 0;
    for (QLabel* label : rows[1]->findChildren<QLabel*>()) {
        // The row's first QLabel child is the name, drawn in the primary colour, so it is left out
        // along with hidden labels.
        if (!label->isVisible() || label == rows[1]->findChildren<QLabel*>().front()) continue;  // the name is primary
        const QColor ink = inkOf(label);
        const int distance = std::abs(ink.red() - secondary.red()) + std::abs(ink.green() - secondary.green()) +
                             std::abs(ink.blue() - secondary.blue());
        // The 60 tolerance covers the summed error over three channels, allowing for blending
        // without letting near-black pass.
        EXPECT_LT(distance, 60) << label->text().toStdString() << " drawn in " << ink.name().toStdString()
                                << ", secondary is " << secondary.name().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2) << "the count and the memory figure";
}

TEST_F(MenuBarTest, PanelBeforeTheFirstSample) {
    MenuBarPanel panel(*model, {});
    panel.show();
    QApplication::processEvents();
    // With no sample yet there are no group rows, and the first chip stays hidden.
    EXPECT_TRUE(panel.groupButtons().empty());
    EXPECT_EQ(panel.content().headline, "Sampling…");
    EXPECT_FALSE(panel.chip(0)->isVisible());
}

TEST_F(MenuBarTest, TrayContextMenuRunsThePanelCommands) {
    std::vector<MenuCommand> ran;
    CommandHandlers commands;
    // Each handler records its own command, so the order in which the menu runs them can be
    // checked.
    for (MenuCommand c : {MenuCommand::openPanel, MenuCommand::deepScan, MenuCommand::checkForUpdates, MenuCommand::quit}) {
        commands[c] = [&ran, c] { ran.push_back(c); };
    }
    MenuBarTray menuBar(*model, commands);
    // One icon carries the label's picture and the one menu.
    EXPECT_FALSE(menuBar.trayIcon()->icon().isNull());
    EXPECT_EQ(menuBar.trayIcon()->contextMenu(), menuBar.contextMenu());
    const auto actions = menuBar.contextMenu()->actions();
    std::vector<QString> titles;
    for (QAction* action : actions) {
        // Separators carry no command and are left out of both the titles and the triggers.
        if (action->isSeparator()) continue;
        titles.push_back(action->text());
        action->trigger();
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Open panel", "Deep scan", "Check for updates", "Quit"}));
    EXPECT_EQ(ran, (std::vector<MenuCommand>{MenuCommand::openPanel, MenuCommand::deepScan,
                                             MenuCommand::checkForUpdates, MenuCommand::quit}));
    // togglePanel flips visibility, so two calls in a row end with the panel hidden again.
    menuBar.togglePanel();
    EXPECT_TRUE(menuBar.panel()->isVisible());
    menuBar.togglePanel();
    EXPECT_FALSE(menuBar.panel()->isVisible());
}

// Needs a running tray host (run under Xvfb with e.g. trayer, outside the
// offscreen platform); elsewhere it says so and skips.
TEST_F(MenuBarTest, TrayHostShowsTheIconAndOpensThePanel) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no tray host runs on this display";
    MenuBarTray menuBar(*model, {});
    QSystemTrayIcon& tray = *menuBar.trayIcon();
    start(sampleOf(2, 40));
    // Waits up to 20 rounds of 50 ms for the tray host to give the icon a geometry.
    for (int i = 0; i < 20 && !tray.geometry().isValid(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(tray.isVisible());
    // Emitting the activation signal directly stands in for a click on the icon.
    Q_EMIT tray.activated(QSystemTrayIcon::Trigger);
    QApplication::processEvents();
    ASSERT_TRUE(menuBar.panel()->isVisible());
    if (tray.geometry().isValid() && !tray.geometry().isEmpty()) {
        const QRect panel = menuBar.panel()->frameGeometry();
        // Checked only when the icon has a real geometry. The panel's left edge must not pass the
        // icon's right edge, and its right edge may lie at most 340 pixels left of the icon.
        EXPECT_TRUE(panel.left() <= tray.geometry().right() + 1 && panel.right() >= tray.geometry().left() - 340);
    }
}

}  // namespace
}  // namespace quarn
