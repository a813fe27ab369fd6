#include <gtest/gtest.h>

#include "app/present/process/ProcessConfirmation.h"
#include "app/present/process/ProcessMenu.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

using test::process;

// "-" for a divider, "!" marks a disabled entry, "*" a destructive one.
std::vector<std::string> describe(const std::vector<ProcessMenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        if (e.separator) {
            lines.push_back("-");
            continue;
        }
        lines.push_back(std::string(e.enabled ? "" : "!") + (e.destructive ? "*" : "") + e.text);
    }
    return lines;
}

class ProcessMenuTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// A login item: its job manager starts it again after a restart.
EnrichedProcess job(int32_t pid, const std::string& name) {
    auto p = process(pid, name);
    p.attribution.kind = Attribution::Kind::agent;
    p.attribution.key = "com.example." + name;
    return p;
}

TEST_F(ProcessMenuTest, EntryTable) {
    auto running = job(2, "a");
    running.sample.path = "/usr/bin/a";
    auto stopped = running;
    stopped.sample.state = 4;
    const auto pathless = process(3, "b");
    const auto appProcess = process(4, "c");
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<ProcessMenuEntry> entries;
        Lines expected;
    };
    const Case cases[] = {
        {"inspector row, always all four", ProcessMenu::inspectorRow(running),
         {"Show details…", "Add note…", "-", "*Stop process", "Restart process"}},
        {"inspector row, nothing restarts it", ProcessMenu::inspectorRow(appProcess),
         {"Show details…", "Add note…", "-", "*Stop process", "Restart process (stop only)"}},
        {"tree, manageable and running", ProcessMenu::treeRow(running, true),
         {"Show details…", "-", "Pause process", "-", "Restart process", "*Stop process", "-",
          "Show in File Manager", "Copy PID"}},
        {"tree, manageable and stopped", ProcessMenu::treeRow(stopped, true),
         {"Show details…", "-", "Resume process", "-", "Restart process", "*Stop process", "-", "Show in File Manager",
          "Copy PID"}},
        {"tree, manageable, nothing restarts it", ProcessMenu::treeRow(pathless, true),
         {"Show details…", "-", "Pause process", "-", "Restart process (stop only)", "*Stop process", "-",
          "!Show in File Manager", "Copy PID"}},
        {"tree, not manageable, no path", ProcessMenu::treeRow(pathless, false),
         {"Show details…", "-", "!Show in File Manager", "Copy PID"}},
        {"suspicious, manageable", ProcessMenu::suspiciousRow(running, true), {"*Stop process", "Restart process"}},
        {"suspicious, nothing restarts it", ProcessMenu::suspiciousRow(appProcess, true),
         {"*Stop process", "Restart process (stop only)"}},
        {"suspicious, not manageable", ProcessMenu::suspiciousRow(running, false), {}},
        // An app's process in one of the user's services: its manager starts it again.
        {"inspector row, in a user service", ProcessMenu::inspectorRow(appProcess, true),
         {"Show details…", "Add note…", "-", "*Stop process", "Restart process"}},
        // The tree acts without asking: its entry names the unit a restart restarts.
        {"tree, a user service's main process", ProcessMenu::treeRow(pathless, true, "app.service"),
         {"Show details…", "-", "Pause process", "-", "Restart app.service", "*Stop process", "-",
          "!Show in File Manager", "Copy PID"}},
        {"tree, a job's process and not a service's", ProcessMenu::treeRow(running, true, std::nullopt),
         {"Show details…", "-", "Pause process", "-", "Restart process", "*Stop process", "-",
          "Show in File Manager", "Copy PID"}},
        {"tree, not manageable, in a user service", ProcessMenu::treeRow(pathless, false, "app.service"),
         {"Show details…", "-", "!Show in File Manager", "Copy PID"}},
        {"suspicious, in a user service", ProcessMenu::suspiciousRow(appProcess, true, true),
         {"*Stop process", "Restart process"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.entries), c.expected) << c.name;
}

TEST_F(ProcessMenuTest, ActionsOfTheInspectorRow) {
    const auto entries = ProcessMenu::inspectorRow(process(2, "a"));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].action, ProcessAction::details);
    EXPECT_EQ(entries[1].action, ProcessAction::note);
    EXPECT_EQ(entries[3].action, ProcessAction::stop);
    EXPECT_EQ(entries[4].action, ProcessAction::restart);
}

TEST_F(ProcessMenuTest, ConfirmationTexts) {
    auto p = job(812, "Slack Helper");
    p.attribution.display = "Slack";
    const auto stop = ProcessConfirmation::make(p, false);
    EXPECT_EQ(stop, (ProcessConfirmation{"Stop this process?", "Slack Helper · pid 812\nOwner: Slack", "Stop",
                                         "Cancel"}));
    const auto restart = ProcessConfirmation::make(p, true);
    EXPECT_EQ(restart.title, "Restart this process?");
    EXPECT_EQ(restart.confirmText, "Restart");
    EXPECT_EQ(restart.message, stop.message);

    // Nothing starts an app's process again: the alert promises no restart.
    struct Case {
        const char* name;
        Attribution::Kind kind;
        std::string key;
    };
    const Case stopOnly[] = {
        {"app", Attribution::Kind::app, "com.example.slack"},
        {"system", Attribution::Kind::system, "system:other"},
        {"unknown", Attribution::Kind::unknown, "Slack Helper"},
        {"agent without a label", Attribution::Kind::agent, ""},
        // A service's manager brings back only the service's main process,
        // which the process controller finds by the process's own unit.
        {"a user service's process", Attribution::Kind::agent, "dconf.service"},
        {"a system service's process", Attribution::Kind::daemon, "cron.service"},
    };
    for (const auto& c : stopOnly) {
        auto q = p;
        q.attribution.kind = c.kind;
        q.attribution.key = c.key;
        EXPECT_EQ(ProcessConfirmation::make(q, true),
                  (ProcessConfirmation{"Stop this process without restarting it?",
                                       "Slack Helper · pid 812\nOwner: Slack\n\nNo job manager starts it again, so "
                                       "a restart only stops it.",
                                       "Stop", "Cancel"}))
            << c.name;
        EXPECT_EQ(ProcessMenu::restartText(q), "Restart process (stop only)") << c.name;
        // The same process as a user service's main process comes back with its service.
        EXPECT_EQ(ProcessConfirmation::make(q, true, {"dconf.service", std::nullopt}).title,
                  "Restart the whole service?")
            << c.name;
        EXPECT_EQ(ProcessMenu::restartText(q, true), "Restart process") << c.name;
    }

    L10n::setLanguage(AppLanguage::chinese, false);
    const auto chinese = ProcessConfirmation::make(p, false);
    EXPECT_NE(chinese.title, "Stop this process?");
    EXPECT_NE(chinese.message.find("812"), std::string::npos);
    EXPECT_NE(describe(ProcessMenu::inspectorRow(p))[0], "Show details…");
    auto app = p;
    app.attribution.kind = Attribution::Kind::app;
    EXPECT_NE(ProcessConfirmation::make(app, true).title, "Stop this process without restarting it?");
    EXPECT_NE(ProcessMenu::restartText(app), "Restart process (stop only)");
}

// Restarting a user service's main process restarts the unit, which ends
// every other process of the service too: the alert names the unit and says
// so. A plain process, or a launchd job, is asked about as one process.
TEST_F(ProcessMenuTest, ARestartOfAServiceNamesTheUnitAndSaysTheWholeServiceRestarts) {
    auto dash = job(2091, "dash");
    dash.attribution.kind = Attribution::Kind::unknown;
    dash.attribution.key = "dash";
    dash.attribution.display = "dash";
    const auto service = ProcessConfirmation::make(dash, true, {"luc-kids.service", std::nullopt});
    EXPECT_EQ(service, (ProcessConfirmation{"Restart the whole service?",
                                            "dash · pid 2091\nOwner: dash\n\nThis restarts luc-kids.service: systemd "
                                            "ends every process of the service and starts it again.",
                                            "Restart", "Cancel", true}));
    // A stop is a stop of the one process, service or not.
    EXPECT_EQ(ProcessConfirmation::make(dash, false, {"luc-kids.service", std::nullopt}),
              ProcessConfirmation::make(dash, false));
    // Without the service (its manager named another main process), the
    // restart is a stop and its button asks for one.
    EXPECT_EQ(ProcessConfirmation::make(dash, true).title, "Stop this process without restarting it?");
    EXPECT_FALSE(ProcessConfirmation::make(dash, true).restarts);
    // A manager that did not answer confirmed nothing: the restart is a
    // stop, and the alert says why instead of saying nothing starts it again.
    EXPECT_EQ(ProcessConfirmation::make(dash, true, {std::nullopt, "luc-kids.service"}),
              (ProcessConfirmation{"Stop this process without restarting it?",
                                   "dash · pid 2091\nOwner: dash\n\nsystemd did not answer whether this is the main "
                                   "process of luc-kids.service, so a restart only stops it; systemd may still start "
                                   "it again.",
                                   "Stop", "Cancel", false}));
    EXPECT_EQ(ProcessConfirmation::make(dash, true, {std::nullopt, "a\nb.service"}).message.find("a\nb"),
              std::string::npos);
    auto agent = job(812, "Slack Helper");
    EXPECT_EQ(ProcessConfirmation::make(agent, true).title, "Restart this process?");
    EXPECT_TRUE(ProcessConfirmation::make(agent, true).restarts);
    EXPECT_FALSE(ProcessConfirmation::make(agent, false).restarts);
    // A unit name cannot add a line of its own.
    EXPECT_EQ(ProcessConfirmation::make(dash, true, {"a\nb.service", std::nullopt}).message.find("a\nb"),
              std::string::npos);

    // The tree's entry names the unit the same way, one line.
    const auto tree = describe(ProcessMenu::treeRow(dash, true, "a\nb.service"));
    EXPECT_EQ(tree[4].find("a\nb"), std::string::npos);

    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(describe(ProcessMenu::treeRow(dash, true, "luc-kids.service"))[4], "重启 luc-kids.service");
    const auto chinese = ProcessConfirmation::make(dash, true, {"luc-kids.service", std::nullopt});
    EXPECT_EQ(chinese.title, "重启整个服务？");
    EXPECT_NE(chinese.message.find("这会重启 luc-kids.service：systemd 会结束该服务的所有进程"), std::string::npos);
    EXPECT_NE(ProcessConfirmation::make(dash, true, {std::nullopt, "luc-kids.service"})
                  .message.find("systemd 没有回答这是否是 luc-kids.service 的主进程"),
              std::string::npos);
}

}  // namespace
}  // namespace quarn
