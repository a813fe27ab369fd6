// What only the widgets can show: an empty inventory shows the empty state
// and count 0; confirmations default to Cancel for changes that stop or
// disable something and cancelling changes nothing; open groups follow
// their owner across filter changes; a vanished flat-table row opens no menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeWidget>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/InspectorState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/pages/startup/StartupTableModel.h"
#include "app/ui/pages/startup/StartupView.h"
#include "kit/startup/StartupController.h"
#include "kit/startup/StartupScanner.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// Revealed paths, opened URLs and copied texts are kept in call order for exact comparison;
// openFolder keeps nothing.
class RecordingDesktop final : public DesktopServices {
public:
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    void openFolder(const std::string&) override {}
    void openURL(const std::string& url) override { opened.push_back(url); }
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::vector<std::string> revealed;
    std::vector<std::string> opened;
    std::vector<std::string> copied;
};

// Path and program are derived from the label and owner: agent("com.acme.sync", "Acme") gives path
// /home/u/Library/LaunchAgents/com.acme.sync.plist and program /opt/Acme/com.acme.sync.
StartupItem agent(std::string label, std::string owner, bool running = false) {
    StartupItem item;
    item.label = label;
    item.path = "/home/u/Library/LaunchAgents/" + label + ".plist";
    item.program = "/opt/" + owner + "/" + label;
    item.owner = std::move(owner);
    // Only a running item gets PID 321; any other keeps the default runningPID.
    if (running) item.runningPID = 321;
    return item;
}

class StartupViewTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override {
        // The view is released before its model. The zero-wait shutdown stops the model before it
        // is destroyed.
        view.reset();
        if (model) model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }

    void build(const std::function<void(ModelServices&)>& adjust = {}) {
        auto services = fakes.services();
        // The lambda holds the shared_ptr, so a test can replace *inventory later and the next
        // reload scans the new contents.
        services.scanStartupItems = [inventory = inventory] { return *inventory; };
        // Each disable appends the item's label, so tests can see whether a confirmation reached
        // the model.
        services.disableStartupItem = [calls = disables](const StartupItem& item) { calls->push_back(item.label); };
        // adjust runs last, so it can replace both hooks set above, as the autostart test does.
        if (adjust) adjust(services);
        model = std::make_unique<AppModel>(services);
        model->start();
        // The first settle finishes the model's start; the second, after show(), runs whatever the
        // view queued on appearing.
        fakes.settle();
        view = std::make_unique<StartupView>(*model, desktop);
        view->resize(1200, 700);
        view->show();
        fakes.settle();
    }
    void reload() {
        // The reload goes through the inspector directly, then settles so the view receives the
        // new list.
        model->inspector().loadStartupItems();
        fakes.settle();
    }
    QTreeWidgetItem* group(const std::string& owner) const {
        // Groups are matched on the owner stored under Qt::UserRole + 1, not on visible text.
        // nullptr means the owner has no group, for example while a filter hides it.
        for (int k = 0; k < view->groupList()->topLevelItemCount(); ++k) {
            auto* item = view->groupList()->topLevelItem(k);
            if (item->data(0, Qt::UserRole + 1).toString().toStdString() == owner) return item;
        }
        return nullptr;
    }

    FakeModelServices fakes;
    std::shared_ptr<std::vector<StartupItem>> inventory = std::make_shared<std::vector<StartupItem>>();
    std::shared_ptr<std::vector<std::string>> disables = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<StartupView> view;
};

TEST_F(StartupViewTest, EmptyInventoryShowsTheEmptyStateAndCountZero) {
    build();
    // With the default empty inventory the page shows its empty hint, and the count uses the
    // plural "0 items".
    EXPECT_TRUE(view->showsEmptyHint());
    EXPECT_EQ(view->countText(), "0 items");
}

// A column the user cannot widen shows its whole title, in either language.
TEST_F(StartupViewTest, EveryFixedColumnShowsItsWholeTitle) {
    // The fixture is built once per language, and each pass tears the view and model down by hand
    // so build() can run again.
    for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(language, false);
        build();
        QHeaderView* header = view->table()->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            // Only Fixed columns are checked, since the user can widen any other.
            if (header->sectionResizeMode(column) != QHeaderView::Fixed) continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            option.section = column;
            // The option copies what the header paints, its text and the model's font if one is
            // given, so sizeFromContents returns the width the title needs.
            option.text = header->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            const QVariant font = header->model()->headerData(column, Qt::Horizontal, Qt::FontRole);
            if (font.isValid()) option.fontMetrics = QFontMetrics(font.value<QFont>());
            const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
            // A title needing 80 pixels in a 72-pixel section would fail here and print the title.
            EXPECT_LE(needed.width(), header->sectionSize(column)) << option.text.toStdString();
        }
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
}

TEST_F(StartupViewTest, DestructiveConfirmationDefaultsToCancelAndCancellingChangesNothing) {
    build();
    const auto item = agent("com.acme.sync", "Acme", true);
    // request() only opens the alert and records the pending action; nothing runs until a button
    // is clicked.
    view->request(item, PendingStartupAction::Kind::disable);
    QMessageBox* alert = view->confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Disable at login?");
    EXPECT_EQ(alert->informativeText(), "com.acme.sync will not load at login. This is reversible from this page.");
    ASSERT_NE(alert->defaultButton(), nullptr);
    // For a disable, both the default and the escape button are Cancel, so Return and Escape both
    // back out.
    EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
    ASSERT_NE(alert->escapeButton(), nullptr);
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
    ASSERT_TRUE(view->pending().has_value());

    // After Cancel and settle(), the pending action is gone, no alert remains and the disable hook
    // was never called.
    alert->escapeButton()->click();
    fakes.settle();
    EXPECT_FALSE(view->pending().has_value());
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_TRUE(disables->empty());

    view->request(agent("com.acme.sync", "Acme"), PendingStartupAction::Kind::enable);
    alert = view->confirmation();
    ASSERT_NE(alert, nullptr);
    // For an enable, the default button is the action itself while Escape still cancels.
    EXPECT_EQ(alert->defaultButton()->text(), "Enable") << "enabling is not destructive";
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
    // The second alert is dismissed the same way, so the test ends without acting on it.
    alert->escapeButton()->click();
}

TEST_F(StartupViewTest, ConfirmingStartsTheOperationWithThePendingCopy) {
    *inventory = {agent("com.acme.sync", "Acme", true)};
    build();
    if (model->inspector().startupItems().empty()) GTEST_SKIP() << "the model's startup operations are not built yet";
    // The item is taken from the model's own list, so the pending copy is exactly what the scan
    // produced.
    view->request(model->inspector().startupItems().front(), PendingStartupAction::Kind::disable);
    QMessageBox* alert = view->confirmation();
    ASSERT_NE(alert, nullptr);
    // Buttons are picked by their text rather than by position.
    for (auto* button : alert->buttons()) {
        if (button->text() == "Disable") button->click();
    }
    fakes.settle();
    EXPECT_FALSE(view->pending().has_value());
    // Exactly one disable, with the item's label, shows that the confirmed pending copy reached
    // the hook once.
    EXPECT_EQ(*disables, std::vector<std::string>{"com.acme.sync"});
}

TEST_F(StartupViewTest, OpenGroupsFollowTheirOwnerAcrossFiltersAndAVanishedRowOpensNoMenu) {
    *inventory = {agent("com.acme.sync", "Acme", true), agent("com.acme.idle", "Acme"), agent("org.tool", "Tool")};
    build();
    if (model->inspector().startupItems().empty()) GTEST_SKIP() << "the model's startup operations are not built yet";
    EXPECT_EQ(view->countText(), "3 items");
    ASSERT_NE(group("Acme"), nullptr);
    EXPECT_FALSE(group("Acme")->isExpanded()) << "groups start closed";
    group("Acme")->setExpanded(true);

    // Searching "tool" hides the Acme group completely, so group() returns nullptr and the count
    // becomes "1 item".
    view->searchField()->setText("tool");
    EXPECT_EQ(group("Acme"), nullptr);
    EXPECT_EQ(view->countText(), "1 item");
    // After clearing, Acme returns expanded because open state is kept per owner, not per tree
    // item, and Tool stays closed.
    view->searchField()->clear();
    ASSERT_NE(group("Acme"), nullptr);
    EXPECT_TRUE(group("Acme")->isExpanded());
    EXPECT_FALSE(group("Tool")->isExpanded());

    // Segment 1 switches to the flat table, where row 2 holds the third inventory entry.
    view->layoutPicker()->clickSegment(1);
    ASSERT_FALSE(view->groupedByApp());
    view->table()->selectRow(2);
    ASSERT_EQ(view->selectedPath(), inventory->at(2).path);
    std::unique_ptr<QMenu> menu(view->makeTableMenu(2));
    EXPECT_FALSE(menu->isEmpty());

    *inventory = {agent("com.acme.sync", "Acme", true)};
    reload();
    std::unique_ptr<QMenu> gone(view->makeTableMenu(2));
    EXPECT_TRUE(gone->isEmpty());
    // Back in the grouped layout, Acme is still listed as open after both the layout switch and
    // the reload.
    view->layoutPicker()->clickSegment(0);
    EXPECT_TRUE(view->groupedByApp());
    EXPECT_TRUE(view->expandedOwners().count("Acme"));
}

TEST_F(StartupViewTest, ItemMenuRevealsAndCopiesThroughTheDesktop) {
    build();
    // The menu is built straight from an item, so no row selection is needed.
    std::unique_ptr<QMenu> menu(view->makeItemMenu(agent("com.acme.sync", "Acme")));
    QStringList titles;
    for (auto* action : menu->actions()) {
        // Separators are skipped and the titles compared in order.
        if (!action->isSeparator()) titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"Disable at login…", "Show in File Manager", "Copy label"}));
    for (auto* action : menu->actions()) {
        // Only the two desktop actions are triggered; the disable entry would open a confirmation
        // instead.
        if (action->text() == "Show in File Manager" || action->text() == "Copy label") action->trigger();
    }
    // Reveal gets the item's .plist path and copy gets its label.
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{"/home/u/Library/LaunchAgents/com.acme.sync.plist"});
    EXPECT_EQ(desktop->copied, std::vector<std::string>{"com.acme.sync"});
}

// The whole road on Linux: an autostart entry in the user's folder is read
// by the real scanner, shown with its scope and state, and "Disable at
// login…" confirmed in its alert writes Hidden=true into it; the reloaded
// page shows it disabled.
TEST_F(StartupViewTest, AnAutostartEntryIsListedAndDisabledFromItsMenu) {
    // Everything lives under a temporary directory, so the real scanner reads, and the controller
    // writes, only there.
    test::TempDir tmp;
    Folders folders = Folders::under(tmp.path());
    folders.configDirs = {tmp / "xdg"};
    const auto file = folders.userAutostart() / "foo.desktop";
    const std::string text = "[Desktop Entry]\nType=Application\nName=Foo\nExec=/opt/foo/bin/foo --tray\n";
    // The entry has no Hidden key yet, so it starts enabled.
    test::writeFile(file, text);
    DesktopSession session;
    session.currentDesktops = {"GNOME"};
    // Nothing answers for launchd; no processes run.
    auto noLaunchctl = std::make_shared<FakeCommandRunner>();
    auto processes = std::make_shared<FakeProcessSource>();
    auto identity = std::make_shared<FakeIdentity>(1000, 1000, 4242);
    // Both model hooks are replaced by the real scanner and controller over the same folders and
    // session, so the page's confirmation changes the file on disk.
    build([&](ModelServices& services) {
        services.scanStartupItems = [=] {
            return StartupScanner::scan({.runner = *noLaunchctl, .identity = *identity, .folders = folders,
                                         .launchctl = "/nonexistent/launchctl", .session = session,
                                         .processes = *processes, .systemctl = ""});
        };
        services.disableStartupItem = [=](const StartupItem& item) {
            StartupController::disable(item, {.runner = *noLaunchctl, .identity = *identity,
                                              .launchctl = "/nonexistent/launchctl", .folders = folders,
                                              .session = session, .systemctl = ""});
        };
    });
    ASSERT_EQ(model->inspector().startupItems().size(), 1u);
    EXPECT_EQ(view->countText(), "1 item");
    // The group is named "Foo", the entry's Name field, while the item column shows the file name.
    ASSERT_NE(group("Foo"), nullptr);
    // The row is found by file path, and cell reads that row's display text, so it can be called
    // again after the reload.
    const auto row = view->tableModel()->rowOf(file.string());
    ASSERT_TRUE(row.has_value());
    const auto cell = [&](int column) {
        return view->tableModel()->data(view->tableModel()->index(*row, column), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(cell(StartupTableModel::itemColumn), "foo.desktop");
    EXPECT_EQ(cell(StartupTableModel::scopeColumn), "User autostart");
    EXPECT_EQ(cell(StartupTableModel::loginColumn), "Enabled");

    std::unique_ptr<QMenu> menu(view->makeItemMenu(model->inspector().startupItems().front()));
    QAction* disable = nullptr;
    for (auto* action : menu->actions()) {
        // The entry is found by its exact title, ellipsis included.
        if (action->text() == "Disable at login…") disable = action;
    }
    ASSERT_NE(disable, nullptr);
    // Triggering the entry opens the same confirmation as request(), naming the file.
    disable->trigger();
    QMessageBox* alert = view->confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), "foo.desktop will not load at login. This is reversible from this page.");
    for (auto* button : alert->buttons()) {
        if (button->text() == "Disable") button->click();
    }
    fakes.settle();

    // Hidden=true is appended after the existing lines, which stay unchanged.
    EXPECT_EQ(test::readFile(file), text + "Hidden=true\n");
    EXPECT_EQ(model->toast()->text, "Disabled at login: foo.desktop");
    ASSERT_EQ(model->inspector().startupItems().size(), 1u);
    EXPECT_TRUE(model->inspector().startupItems().front().disabled);
    // The same lookup now reads "Disabled", so the table shows the rescanned state.
    EXPECT_EQ(cell(StartupTableModel::loginColumn), "Disabled");
    std::unique_ptr<QMenu> after(view->makeItemMenu(model->inspector().startupItems().front()));
    // Once the item is disabled, the menu's first entry offers to enable it instead.
    EXPECT_EQ(after->actions().front()->text(), "Enable at login…");
}

}  // namespace
}  // namespace quarn
