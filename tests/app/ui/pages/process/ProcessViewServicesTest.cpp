// What the process views say a restart does, and what it then does, for the
// processes of one of the user's services: its main process (a restart
// restarts the whole service) and a child its manager adopted after the
// child's parent ended (in /proc it sits where the main process sits, and
// only the manager tells them apart). The model runs a real process
// controller over a fake process table, signals and systemctl.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/ModelActions.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/pages/hierarchy/HierarchyView.h"
#include "app/ui/pages/hierarchy/ProcessTreeModel.h"
#include "app/ui/pages/now/GroupDetailView.h"
#include "app/ui/pages/now/ProcessListModel.h"
#include "app/ui/pages/suspicious/SuspicionCard.h"
#include "app/ui/pages/suspicious/SuspiciousView.h"
#include "kit/control/ProcessController.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "platform/fakes/RecordingSignalSender.h"

namespace quarn {
namespace {

constexpr uint32_t ownUid = 501;
constexpr int32_t managerPid = 600;
constexpr int32_t mainPid = 700;     // the service's main process, started by its manager
constexpr int32_t adoptedPid = 702;  // its grandchild, adopted by the manager when its parent ended
const std::string service = "syncthing.service";

EnrichedProcess member(int32_t pid, const std::string& name) {
    EnrichedProcess p;
    p.sample.key = {pid, 1'700'000'000};
    p.sample.ppid = managerPid;
    p.sample.uid = ownUid;
    p.sample.name = name;
    p.sample.footprint = int64_t{pid} << 10;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::agent;
    p.attribution.key = service;
    p.attribution.display = name;
    return p;
}

// The row of `pid` in `processes`; -1 without one.
int rowOf(const std::vector<EnrichedProcess>& processes, int32_t pid) {
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (processes[i].pid() == pid) return static_cast<int>(i);
    }
    return -1;
}

// The pages that confirm a restart with an alert, shown over the model:
// the roster's inspector of the service's group and the suspicious board
// with its one card, each with the way to open a process's row menu and
// to find that menu and the alert its restart entry opened.
struct AlertPages {
    struct Page {
        const char* name;
        std::function<void(int32_t pid)> openMenu;
        std::function<QMenu*()> menu;
        std::function<QMessageBox*()> alert;
    };

    AlertPages(AppModel& model, const ProcessViewServices& services)
        : group(model.live().groups().front()), inspector(model, group, services, {}), board(model, services) {
        inspector.resize(420, 600);
        inspector.show();
        board.resize(900, 600);
        board.show();
        QApplication::processEvents();
    }
    // Both pages; the board's needs its card (cardCount() is 1).
    std::vector<Page> pages() {
        SuspicionCard* card = board.card(0);
        return {
            {"inspector", [this](int32_t pid) { inspector.openRowMenu(rowOf(group.processes, pid), QPoint(10, 10)); },
             [this] { return inspector.rowMenu(); }, [this] { return inspector.confirmation(); }},
            {"suspicious board",
             [card](int32_t pid) {
                 const int row = rowOf(card->item().processes, pid);
                 card->openRowMenu(card->item().processes.at(static_cast<std::size_t>(row)), true,
                                   card->rowWidget(row), QPoint(10, 10));
             },
             [card] { return card->rowMenu(); }, [this] { return board.confirmation(); }},
        };
    }

    AppGroup group;
    GroupDetailView inspector;
    SuspiciousView board;
};

class ProcessViewServicesTest : public testing::Test {
protected:
    void SetUp() override {
        L10n::setLanguage(AppLanguage::english, false);
        FakeProcess manager;
        manager.entry = {managerPid, 1, ownUid, "systemd", 1'700'000'000, 3};
        manager.unit = UnitPlacement{UnitPlacement::Manager::user, "init.scope", false};
        table.add(manager);
        for (const auto& [pid, name] : {std::pair{mainPid, "syncthing"}, std::pair{adoptedPid, "relay"}}) {
            FakeProcess process;
            process.entry = {pid, managerPid, ownUid, name, 1'700'000'000, 3};
            process.userService = service;
            table.add(process);
        }
        LiveOutput out;
        AppGroup group;
        group.id = "agent:" + service;
        group.name = "syncthing";
        group.kind = Attribution::Kind::agent;
        group.processes = {main(), adopted()};
        out.groups.push_back(group);
        out.processCount = 2;
        out.machine.memTotal = 16ll << 30;
        out.date = 1'700'000'100.0;
        fakes.sampler->last = out;
        // Both on the suspicious board too.
        Suspicion finding;
        finding.id = "dup:syncthing";
        finding.rule = "Duplicates";
        finding.title = "syncthing has 2 instances";
        finding.processes = {main(), adopted()};
        fakes.sampler->findings = {finding};
        ModelServices s = fakes.services();
        s.processes = controller;
        model = std::make_unique<AppModel>(s);
        model->start();
        fakes.settle();
        model->live().deepScan();
        fakes.settle();

        // The views as the app wires them, with the model's controller.
        services.canManage = [this](const ProcessSample& sample) { return controller->canManage(sample); };
        services.inUserService = ProcessViewServices::userServiceCheck(*model);
        services.askManager = ProcessViewServices::managerCheck(*model);
        services.now = [] { return 1'700'000'100.0; };
    }
    void TearDown() override { model->shutdown(std::chrono::milliseconds(0)); }

    static EnrichedProcess main() { return member(mainPid, "syncthing"); }
    static EnrichedProcess adopted() { return member(adoptedPid, "relay"); }

    // Runs what the views and the model set going.
    void settle() {
        fakes.settle();
        QApplication::processEvents();
    }
    std::vector<std::string> systemctlRuns() const {
        std::vector<std::string> runs;
        for (const auto& request : systemctl.requests()) {
            if (request.arguments.size() > 1) runs.push_back(request.arguments[1]);
        }
        return runs;
    }
    bool signalled(int32_t pid) const {
        for (const auto& [target, signal] : sender.sent()) {
            if (target == pid && signal == ProcessSignal::terminate) return true;
        }
        return false;
    }
    std::string toast() const { return model->toast() ? model->toast()->text : ""; }
    static std::vector<std::string> restartEntries(QMenu* menu) {
        std::vector<std::string> texts;
        if (menu == nullptr) return texts;
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith("Restart")) texts.push_back(action->text().toStdString());
        }
        return texts;
    }
    // Where the tree draws the row of `pid`.
    static QPoint rowPoint(const HierarchyView& view, int32_t pid) {
        return view.tree()->visualRect(view.treeModel()->indexOf({pid, 1'700'000'000})).center();
    }
    static void trigger(QMenu* menu, const std::string& text) {
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == text) action->trigger();
        }
    }

    RecordingSignalSender sender;
    FakeProcessSource table;
    FakeIdentity identity{ownUid, ownUid, 4242};
    FakeClock controllerClock;
    // The manager names the main process; a restart and a stop succeed.
    FakeCommandRunner systemctl{[](const CommandRequest& request) {
        if (request.arguments.size() > 1 && request.arguments[1] == "show") {
            return FakeCommandRunner::exited(0, std::to_string(mainPid) + "\n");
        }
        return FakeCommandRunner::exited(0, "");
    }};
    std::shared_ptr<ProcessController> controller = std::make_shared<ProcessController>(ProcessController::Environment{
        sender, table, identity, controllerClock, systemctl, "/nonexistent/launchctl", "/nonexistent/systemctl"});
    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    ProcessViewServices services;
};

// The tree acts without asking, so its entry says what the restart does:
// the main process's entry names the service it restarts; the adopted
// child's says it is only stopped, and it is. The menu opens once the
// manager has answered.
TEST_F(ProcessViewServicesTest, TheTreeNamesTheServiceARestartRestartsAndOnlyStopsAnAdoptedChild) {
    HierarchyView view(*model, services);
    view.resize(900, 500);
    view.show();
    QApplication::processEvents();
    const auto pointOf = [&](int32_t pid) { return rowPoint(view, pid); };

    view.openContextMenu(pointOf(adoptedPid));
    EXPECT_EQ(view.contextMenu(), nullptr) << "the menu waits for the manager";
    settle();
    ASSERT_NE(view.contextMenu(), nullptr);
    EXPECT_EQ(restartEntries(view.contextMenu()), std::vector<std::string>{"Restart process (stop only)"});
    trigger(view.contextMenu(), "Restart process (stop only)");
    settle();
    EXPECT_TRUE(signalled(adoptedPid));
    EXPECT_EQ(toast(), "Stopped relay");
    EXPECT_FALSE(model->toast()->isError);

    view.openContextMenu(pointOf(mainPid));
    settle();
    ASSERT_NE(view.contextMenu(), nullptr);
    EXPECT_EQ(restartEntries(view.contextMenu()), std::vector<std::string>{"Restart syncthing.service"});
    trigger(view.contextMenu(), "Restart syncthing.service");
    settle();
    EXPECT_FALSE(signalled(mainPid));
    EXPECT_EQ(systemctlRuns(), (std::vector<std::string>{"show", "show", "show", "restart"}));
    EXPECT_EQ(toast(), "Restarted syncthing");

    // A second menu before the first answer: only the second opens.
    view.openContextMenu(pointOf(mainPid));
    view.openContextMenu(pointOf(adoptedPid));
    settle();
    EXPECT_EQ(restartEntries(view.contextMenu()), std::vector<std::string>{"Restart process (stop only)"});
    view.contextMenu()->close();
}

// The roster's inspector and the suspicious board confirm a restart with an
// alert that says what it does. The row's menu asks the manager before it
// opens, and the alert of its restart entry opens at once with that answer,
// asking nothing more: the whole service for its main process; for the
// adopted child the stop-only alert, whose button stops it (no refusal
// afterwards). The restart itself asks once more, in case the service
// changed meanwhile.
TEST_F(ProcessViewServicesTest, TheRestartAlertsSayWhatTheMenusAnswerSaid) {
    AlertPages alerts(*model, services);
    ASSERT_EQ(alerts.board.cardCount(), 1);
    GroupDetailView& inspector = alerts.inspector;
    for (const AlertPages::Page& page : alerts.pages()) {
        SCOPED_TRACE(page.name);
        // Opens the process's menu, waits for the manager's answer and
        // chooses the restart entry.
        const auto restart = [&](const EnrichedProcess& process, const std::string& entry) {
            QMenu* before = page.menu();
            page.openMenu(process.pid());
            EXPECT_EQ(page.menu(), before) << "the menu waits for the manager";
            settle();
            QMenu* menu = page.menu();
            ASSERT_NE(menu, nullptr);
            EXPECT_NE(menu, before);
            EXPECT_EQ(restartEntries(menu), std::vector<std::string>{entry});
            const size_t asked = systemctlRuns().size();
            trigger(menu, entry);
            menu->close();
            EXPECT_NE(page.alert(), nullptr) << "the alert opens with the menu's answer";
            settle();
            EXPECT_EQ(systemctlRuns().size(), asked) << "the alert asks the manager nothing more";
        };

        const size_t sent = sender.sent().size();
        restart(adopted(), "Restart process (stop only)");
        ASSERT_NE(page.alert(), nullptr);
        EXPECT_EQ(page.alert()->text().toStdString(), "Stop this process without restarting it?");
        EXPECT_EQ(page.alert()->informativeText().toStdString(),
                  "relay · pid 702\nOwner: relay\n\nNo job manager starts it again, so a restart only stops it.");
        const size_t runs = systemctlRuns().size();
        page.alert()->findChild<QAbstractButton*>("confirm")->click();
        settle();
        EXPECT_GT(sender.sent().size(), sent);
        EXPECT_TRUE(signalled(adoptedPid));
        EXPECT_EQ(toast(), "Stopped relay");
        EXPECT_FALSE(model->toast()->isError);
        EXPECT_EQ(systemctlRuns().size(), runs) << "a stop asks no manager";

        const size_t before = systemctlRuns().size();
        restart(main(), "Restart process");
        ASSERT_NE(page.alert(), nullptr);
        EXPECT_EQ(page.alert()->text().toStdString(), "Restart the whole service?");
        EXPECT_NE(page.alert()->informativeText().toStdString().find("This restarts syncthing.service"),
                  std::string::npos);
        page.alert()->findChild<QAbstractButton*>("confirm")->click();
        settle();
        EXPECT_FALSE(signalled(mainPid));
        EXPECT_EQ(systemctlRuns().back(), "restart");
        EXPECT_EQ(toast(), "Restarted syncthing");
        // One question for the menu, one by the restart itself.
        const std::vector<std::string> all = systemctlRuns();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  (std::vector<std::string>{"show", "show", "restart"}));
    }

    // The inspector's row menu says so too.
    ASSERT_EQ(inspector.processModel()->processAt(1).pid(), adoptedPid);
    inspector.openRowMenu(1, QPoint(10, 10));
    settle();
    EXPECT_EQ(restartEntries(inspector.rowMenu()), std::vector<std::string>{"Restart process (stop only)"});
    inspector.openRowMenu(0, QPoint(10, 10));
    settle();
    EXPECT_EQ(restartEntries(inspector.rowMenu()), std::vector<std::string>{"Restart process"});
    inspector.rowMenu()->close();
}

// A manager slower than a menu waits (stopped, or too busy) has confirmed
// nothing, so no entry names the service and no alert promises its
// restart: every page offers the restart as a stop, the alerts say why,
// and the process is stopped, the service not restarted (a manager that
// answers the restart's own question later cannot turn it into a refusal).
TEST_F(ProcessViewServicesTest, WithASlowManagerNoEntryOrAlertClaimsTheWholeService) {
    systemctl.setHandler([](const CommandRequest& request) {
        if (request.arguments.size() > 1 && request.arguments[1] == "show") {
            if (request.timeoutSeconds <= ProcessController::menuQueryTimeoutSeconds) {
                return FakeCommandRunner::timedOut();
            }
            return FakeCommandRunner::exited(0, std::to_string(mainPid) + "\n");
        }
        return FakeCommandRunner::exited(0, "");
    });
    const auto restarted = [&] {
        const auto runs = systemctlRuns();
        return std::find(runs.begin(), runs.end(), "restart") != runs.end();
    };

    HierarchyView tree(*model, services);
    tree.resize(900, 500);
    tree.show();
    QApplication::processEvents();
    const auto pointOf = [&](int32_t pid) { return rowPoint(tree, pid); };
    for (const int32_t pid : {mainPid, adoptedPid}) {
        tree.openContextMenu(pointOf(pid));
        settle();
        ASSERT_NE(tree.contextMenu(), nullptr);
        EXPECT_EQ(restartEntries(tree.contextMenu()), std::vector<std::string>{"Restart process (stop only)"}) << pid;
        tree.contextMenu()->close();
    }
    tree.openContextMenu(pointOf(adoptedPid));
    settle();
    trigger(tree.contextMenu(), "Restart process (stop only)");
    settle();
    EXPECT_TRUE(signalled(adoptedPid));
    EXPECT_EQ(toast(), "Stopped relay");
    EXPECT_FALSE(model->toast()->isError);
    EXPECT_FALSE(restarted());

    AlertPages alerts(*model, services);
    ASSERT_EQ(alerts.board.cardCount(), 1);
    for (const AlertPages::Page& page : alerts.pages()) {
        SCOPED_TRACE(page.name);
        const size_t sent = sender.sent().size();
        page.openMenu(mainPid);
        settle();
        ASSERT_NE(page.menu(), nullptr);
        EXPECT_EQ(restartEntries(page.menu()), std::vector<std::string>{"Restart process (stop only)"});
        trigger(page.menu(), "Restart process (stop only)");
        page.menu()->close();
        ASSERT_NE(page.alert(), nullptr);
        EXPECT_EQ(page.alert()->text().toStdString(), "Stop this process without restarting it?");
        EXPECT_EQ(page.alert()->informativeText().toStdString(),
                  "syncthing · pid 700\nOwner: syncthing\n\nsystemd did not answer whether this is the main process "
                  "of syncthing.service, so a restart only stops it; systemd may still start it again.");
        EXPECT_EQ(page.alert()->findChild<QAbstractButton*>("confirm")->text().toStdString(), "Stop");
        page.alert()->findChild<QAbstractButton*>("confirm")->click();
        settle();
        EXPECT_GT(sender.sent().size(), sent);
        EXPECT_TRUE(signalled(mainPid));
        EXPECT_EQ(toast(), "Stopped syncthing");
        EXPECT_FALSE(restarted());
    }
}

}  // namespace
}  // namespace quarn
