/*
 * Tests the context menu and the confirmation alerts for startup items. menu(item) lists request
 * entries, each carrying a PendingStartupAction kind, or read-only notes. These are followed by a
 * separator, "Show in File Manager" and "Copy label". request(item, kind) builds a pending action
 * with its own id and its own copy of the item, and confirmation() turns that action into an
 * alert. Launchd-style items decide by scope alone. Linux autostart entries and user units decide
 * first by their login switch, then by scope. The fixture sets English before and after every
 * test, because one test switches to Chinese.
 */
#include <gtest/gtest.h>

#include "app/present/startup/StartupMenuPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

using Type = StartupMenuEntry::Type;
using Kind = PendingStartupAction::Kind;

// A running item gets process id 99, and an idle one leaves runningPID unset; disabled is stored
// as given.
StartupItem item(StartupScope scope, bool running, bool disabled) {
    StartupItem made;
    made.label = "com.acme.sync";
    made.path = "/home/u/Library/LaunchAgents/com.acme.sync.plist";
    made.program = "/opt/acme/bin/syncd";
    made.owner = "Acme";
    made.scope = scope;
    if (running) made.runningPID = 99;
    made.disabled = disabled;
    return made;
}

// Flattens a menu to its titles, with separators as "---", so a whole menu is compared in one
// assertion.
std::vector<std::string> titles(const std::vector<StartupMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.type == Type::separator ? "---" : e.title);
    return out;
}

class StartupMenuPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    // Language is shared state, so English is restored even when a test that switched to Chinese
    // stops early.
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// For user agents, the first entry is Disable or Enable depending on the disabled flag. "Quit now"
// appears only while the item runs, and "Disable and quit" only when it runs and is enabled.
// Global agents and daemons get the administrator note, and system items get the system note,
// whatever their state.
TEST_F(StartupMenuPresenterTest, EntriesByScopeAndState) {
    const struct {
        const char* name;
        StartupItem item;
        std::vector<std::string> expected;
    } cases[] = {
        {"running enabled user agent", item(StartupScope::userAgent, true, false),
         {"Disable at login…", "Quit now", "Disable and quit", "---", "Show in File Manager", "Copy label"}},
        {"running disabled user agent", item(StartupScope::userAgent, true, true),
         {"Enable at login…", "Quit now", "---", "Show in File Manager", "Copy label"}},
        {"idle user agent", item(StartupScope::userAgent, false, false),
         {"Disable at login…", "---", "Show in File Manager", "Copy label"}},
        {"global agent", item(StartupScope::globalAgent, true, false),
         {"Requires administrator — read-only in Quarn", "---", "Show in File Manager", "Copy label"}},
        {"daemon", item(StartupScope::daemon, true, false),
         {"Requires administrator — read-only in Quarn", "---", "Show in File Manager", "Copy label"}},
        {"system agent", item(StartupScope::systemAgent, true, false),
         {"System item — read-only", "---", "Show in File Manager", "Copy label"}},
        {"system daemon", item(StartupScope::systemDaemon, false, true),
         {"System item — read-only", "---", "Show in File Manager", "Copy label"}},
    };
    for (const auto& c : cases) {
        const auto entries = StartupMenuPresenter::menu(c.item);
        EXPECT_EQ(titles(entries), c.expected) << c.name;
        const bool canChange = c.item.canManage();
        for (const auto& entry : entries) {
            // An entry carries a kind exactly when it is a request; notes and separators carry
            // none.
            EXPECT_EQ(entry.kind.has_value(), entry.type == Type::request) << c.name;
            if (entry.type == Type::request) {
                // For these launchd-style items, any request at all implies canManage().
                EXPECT_TRUE(canChange) << c.name << " offers a change";
            }
        }
    }
    // The kinds follow the menu order: disable, quit, then disable and quit.
    const auto running = StartupMenuPresenter::menu(item(StartupScope::userAgent, true, false));
    EXPECT_EQ(running[0].kind, Kind::disable);
    EXPECT_EQ(running[1].kind, Kind::quit);
    EXPECT_EQ(running[2].kind, Kind::disableAndQuit);
    EXPECT_EQ(StartupMenuPresenter::menu(item(StartupScope::userAgent, false, true))[0].kind, Kind::enable);
}

// Each kind has its own title and confirm label, and every message names the label. KeepAlive
// turns the quit message into a warning, only Enable is non-destructive, and Cancel is always the
// cancel title.
TEST_F(StartupMenuPresenterTest, ConfirmationsNameTheLabelAndOnlyEnableIsNotDestructive) {
    auto keepAlive = item(StartupScope::userAgent, true, false);
    keepAlive.keepAlive = true;
    const struct {
        const char* name;
        StartupItem item;
        Kind kind;
        const char* title;
        const char* message;
        const char* confirm;
        bool destructive;
    } cases[] = {
        {"disable", item(StartupScope::userAgent, true, false), Kind::disable, "Disable at login?",
         "com.acme.sync will not load at login. This is reversible from this page.", "Disable", true},
        {"enable", item(StartupScope::userAgent, false, true), Kind::enable, "Enable at login?",
         "com.acme.sync will be loaded by launchd again. If it uses RunAtLoad, it may start now.", "Enable", false},
        {"quit", item(StartupScope::userAgent, true, false), Kind::quit, "Quit now?", "Stop com.acme.sync now?", "Quit",
         true},
        {"quit with KeepAlive", keepAlive, Kind::quit, "Quit now?",
         "com.acme.sync has KeepAlive; launchd may start it again. Use Disable and quit to stop it for good.", "Quit",
         true},
        {"disable and quit", item(StartupScope::userAgent, true, false), Kind::disableAndQuit, "Disable and quit?",
         "com.acme.sync will be disabled at login and its current process will be stopped.", "Disable and quit", true},
    };
    for (const auto& c : cases) {
        const auto alert = StartupMenuPresenter::confirmation(StartupMenuPresenter::request(c.item, c.kind));
        EXPECT_EQ(alert.title, c.title) << c.name;
        EXPECT_EQ(alert.message, c.message) << c.name;
        EXPECT_EQ(alert.confirmTitle, c.confirm) << c.name;
        EXPECT_EQ(alert.destructive, c.destructive) << c.name;
        EXPECT_EQ(alert.cancelTitle, "Cancel") << c.name;
    }
}

// Autostart entries and user services are changed where they have a login
// switch, whatever folder they live in; the others say why not. The running
// process of an item of the user's own can be quit whether or not it has a
// switch; the system's and the administrator's items stay read-only.
TEST_F(StartupMenuPresenterTest, LinuxItemsFollowTheirLoginSwitch) {
    // otherDesktop is also passed to item() as the disabled flag, so an entry for another desktop
    // is disabled as well.
    const auto linuxItem = [](StartupSource source, StartupScope scope, bool hasLoginSwitch, bool running,
                              bool otherDesktop = false) {
        StartupItem made = item(scope, running, otherDesktop);
        made.source = source;
        made.hasLoginSwitch = hasLoginSwitch;
        made.otherDesktop = otherDesktop;
        return made;
    };
    // Every Linux menu here ends with the separator and the two read-only entries; with() appends
    // them to a given head.
    const std::vector<std::string> readOnlyTail{"---", "Show in File Manager", "Copy label"};
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), readOnlyTail.begin(), readOnlyTail.end());
        return head;
    };
    // With a login switch, scope does not matter: even a global autostart entry gets the full
    // menu. Without one, scope decides: a system unit gets the system note, and an administrator's
    // unit gets the administrator note. The user's own items get "No login switch" plus "Quit now"
    // while running. An entry for another desktop gets its own note, and quit is offered even at
    // global scope.
    const struct {
        const char* name;
        StartupItem item;
        std::vector<std::string> expected;
    } cases[] = {
        {"system autostart entry", linuxItem(StartupSource::autostart, StartupScope::globalAgent, true, true),
         {"Disable at login…", "Quit now", "Disable and quit", "---", "Show in File Manager", "Copy label"}},
        {"enabled packaged service", linuxItem(StartupSource::userUnit, StartupScope::systemAgent, true, false),
         {"Disable at login…", "---", "Show in File Manager", "Copy label"}},
        {"static packaged service", linuxItem(StartupSource::userUnit, StartupScope::systemAgent, false, true),
         {"System item — read-only", "---", "Show in File Manager", "Copy label"}},
        {"static administrator's service", linuxItem(StartupSource::userUnit, StartupScope::globalAgent, false, true),
         {"Requires administrator — read-only in Quarn", "---", "Show in File Manager", "Copy label"}},
        {"static service of the user's", linuxItem(StartupSource::userUnit, StartupScope::userAgent, false, true),
         with({"No login switch in Quarn", "Quit now"})},
        {"idle static service of the user's", linuxItem(StartupSource::userUnit, StartupScope::userAgent, false, false),
         with({"No login switch in Quarn"})},
        {"user's entry for another desktop",
         linuxItem(StartupSource::autostart, StartupScope::userAgent, false, true, true),
         with({"Not started in this desktop — no login switch in Quarn", "Quit now"})},
        {"system entry for another desktop",
         linuxItem(StartupSource::autostart, StartupScope::globalAgent, false, true, true),
         with({"Not started in this desktop — no login switch in Quarn", "Quit now"})},
        {"idle entry for another desktop",
         linuxItem(StartupSource::autostart, StartupScope::userAgent, false, false, true),
         with({"Not started in this desktop — no login switch in Quarn"})},
    };
    for (const auto& c : cases) {
        const auto entries = StartupMenuPresenter::menu(c.item);
        EXPECT_EQ(titles(entries), c.expected) << c.name;
        // Without a switch the only request is the quit.
        for (const auto& entry : entries) {
            // Items without a login switch may still offer a request, but only the quit.
            if (entry.kind && !c.item.canManage()) {
                EXPECT_EQ(*entry.kind, Kind::quit) << c.name;
            }
        }
    }

    // The same menu for a running user unit without a switch, read in Chinese; TearDown puts
    // English back.
    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(titles(StartupMenuPresenter::menu(
                  linuxItem(StartupSource::userUnit, StartupScope::userAgent, false, true))),
              (std::vector<std::string>{"在 Quarn 中没有登录开关", "立即退出", "---", "在文件管理器中显示", "复制标签"}));
}

TEST_F(StartupMenuPresenterTest, LinuxConfirmationsSayWhatHappensThere) {
    StartupItem entry = item(StartupScope::userAgent, true, true);
    entry.source = StartupSource::autostart;
    entry.hasLoginSwitch = true;
    // For an autostart entry, enabling talks about the next login rather than about launchd.
    EXPECT_EQ(StartupMenuPresenter::confirmation(StartupMenuPresenter::request(entry, Kind::enable)).message,
              "com.acme.sync will start again at the next login.");
    // A service is stopped through its manager, which then does not start it again.
    StartupItem service = entry;
    service.source = StartupSource::userUnit;
    // On a launchd item KeepAlive would add a warning to the quit message; for a user unit the
    // plain message is expected.
    service.keepAlive = true;
    EXPECT_EQ(StartupMenuPresenter::confirmation(StartupMenuPresenter::request(service, Kind::quit)).message,
              "Stop com.acme.sync now?");
    EXPECT_EQ(StartupMenuPresenter::confirmation(StartupMenuPresenter::request(service, Kind::enable)).message,
              "com.acme.sync will start again at the next login.");
}

// Two requests for the same item get different ids. Each request holds its own copy of the item,
// so relabelling the original afterwards leaves first.item.label unchanged.
TEST_F(StartupMenuPresenterTest, EachRequestHasAFreshIdAndACopyOfTheItem) {
    auto original = item(StartupScope::userAgent, true, false);
    const auto first = StartupMenuPresenter::request(original, Kind::quit);
    const auto second = StartupMenuPresenter::request(original, Kind::quit);
    EXPECT_NE(first.id, second.id);
    original.label = "changed";
    EXPECT_EQ(first.item.label, "com.acme.sync");
}

}  // namespace
}  // namespace quarn
