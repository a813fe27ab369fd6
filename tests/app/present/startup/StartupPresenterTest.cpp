/*
 * Exercises the startup page's presentation. StartupPresenter filters a flat list of StartupItem
 * records, groups what survives by owner, and derives group headers, row texts, item lookup and
 * the reload decision. StartupMenuPresenter builds each item's menu. Items come from startup() and
 * systemItem(), whose program paths let the filter and grouping tests tell third-party items from
 * system ones. Expected strings are English, and tests that switch to Chinese rely on the fixture
 * to switch back.
 */
#include <gtest/gtest.h>

#include "app/present/startup/StartupMenuPresenter.h"
#include "app/present/startup/StartupPresenter.h"
#include "kit/startup/UserUnits.h"
#include "kit/text/L10n.h"
#include "platform/Folders.h"

namespace quarn {
namespace {

// Builds a third-party item whose plist path and program both come from label and owner: label "a"
// with owner "Acme" gives "/Library/LaunchAgents/a.plist" and "/opt/Acme/bin/a". owner is moved
// only after program has been built from it.
StartupItem startup(std::string label, std::string owner, StartupScope scope = StartupScope::userAgent) {
    StartupItem item;
    item.label = label;
    item.path = "/Library/LaunchAgents/" + label + ".plist";
    item.scope = scope;
    item.program = "/opt/" + owner + "/bin/" + label;
    item.owner = std::move(owner);
    return item;
}

// An item owned by "macOS" with its program under /usr/libexec, which the filter and grouping
// tests expect to count as not third-party. item.label is read instead of label because label has
// already been moved into startup().
StartupItem systemItem(std::string label, StartupScope scope) {
    StartupItem item = startup(std::move(label), "macOS", scope);
    item.program = "/usr/libexec/" + item.label;
    return item;
}

// Flattens to labels in input order, so comparisons check order as well as membership.
std::vector<std::string> labels(const std::vector<StartupItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
}

std::vector<std::string> owners(const std::vector<StartupGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.owner);
    return out;
}

// Every test starts and ends in English, so a test that switches to Chinese cannot change the
// strings the later tests expect.
class StartupPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// StartupFilter's fields are, in order, the query, third-party only, running only and login only.
// The query matches case-insensitively: "/opt/tool/" finds the program
// "/opt/Tool/bin/org.tool.helper". A single blank matches the label "my agent" and the scope
// titles of two words. It does not match com.acme.daemon, whose scope title "Daemon", owner and
// program contain no blank.
TEST_F(StartupPresenterTest, FiltersCombineWithTheQueryOverLabelProgramOwnerAndScopeTitle) {
    auto running = startup("com.acme.sync", "Acme");
    running.runningPID = 42;
    running.runAtLoad = true;
    auto loginOnly = startup("org.tool.helper", "Tool", StartupScope::globalAgent);
    loginOnly.runAtLoad = true;
    auto spaced = startup("my agent", "Spaced");
    const auto daemon = startup("com.acme.daemon", "Acme", StartupScope::daemon);
    const auto sysDaemon = systemItem("com.apple.x", StartupScope::systemDaemon);
    const std::vector<StartupItem> items{running, loginOnly, spaced, daemon, sysDaemon};

    // In "all filters", com.acme.sync is the only item that is third-party, running, run at load
    // and contains "acme". In "login only and query", com.acme.sync also runs at load but fails
    // the query "tool".
    const struct {
        const char* name;
        StartupFilter filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing set", {}, {"com.acme.sync", "org.tool.helper", "my agent", "com.acme.daemon", "com.apple.x"}},
        {"case-insensitive owner", {"ACME", false, false, false}, {"com.acme.sync", "com.acme.daemon"}},
        {"program path", {"/opt/tool/", false, false, false}, {"org.tool.helper"}},
        {"scope title reaches system daemons", {"Daemon", false, false, false}, {"com.acme.daemon", "com.apple.x"}},
        {"a blank is searched, not trimmed away", {" ", false, false, false},
         {"com.acme.sync", "org.tool.helper", "my agent", "com.apple.x"}},
        {"the plist path is not searched", {"LaunchAgents", false, false, false}, {}},
        {"third-party only", {"", true, false, false}, {"com.acme.sync", "org.tool.helper", "my agent", "com.acme.daemon"}},
        {"running only", {"", false, true, false}, {"com.acme.sync"}},
        {"login only and query", {"tool", false, false, true}, {"org.tool.helper"}},
        {"all filters", {"acme", true, true, true}, {"com.acme.sync"}},
    };
    // The case name is streamed into the failure message so a mismatch says which row failed.
    for (const auto& c : cases) EXPECT_EQ(labels(StartupPresenter::filtered(items, c.filter)), c.expected) << c.name;
}

// Groups with a user agent come first, third-party before not (Zulu, then Sys). The rest follow
// with third-party first (alpha, Beta), then Core. macOS comes last even though it has a user
// agent. alpha precedes Beta, so owner names compare without regard to case; byte order would put
// "Beta" first.
TEST_F(StartupPresenterTest, GroupsOrderMacOSLastThenUserAgentsThenThirdPartyThenOwnerName) {
    const std::vector<StartupItem> items{
        systemItem("com.apple.user", StartupScope::userAgent),  // macOS with a user agent: still last
        startup("b.global", "Beta", StartupScope::globalAgent),  // third-party, no user agent
        startup("z.user", "Zulu"),
        [] {
            // Keeps the user agent scope but moves the program out of /opt, so this group has a
            // user agent without being third-party.
            auto item = startup("sys.user", "Sys");
            item.program = "/usr/sbin/sys";  // not third-party but has a user agent
            return item;
        }(),
        startup("a.global", "alpha", StartupScope::globalAgent),
        [] {
            // A daemon with a system program: not third-party and no user agent, so it sorts after
            // the third-party groups.
            auto item = startup("core.daemon", "Core", StartupScope::daemon);
            item.program = "/usr/libexec/core";
            return item;
        }(),
        startup("z.second", "Zulu", StartupScope::daemon),
    };
    const auto groups = StartupPresenter::groups(StartupPresenter::filtered(items, {}));
    EXPECT_EQ(owners(groups), (std::vector<std::string>{"Zulu", "Sys", "alpha", "Beta", "Core", "macOS"}));
    // Items inside a group keep the input order: z.user was listed before z.second.
    EXPECT_EQ(labels(groups[0].items), (std::vector<std::string>{"z.user", "z.second"}));
}

// The scope summary lists each distinct scope title once, sorted. The input order user agent,
// daemon, global agent becomes "Daemon · Global agent · User agent". The running and disabled
// texts are empty when their count is zero.
TEST_F(StartupPresenterTest, GroupHeaderCountsAndScopeSummary) {
    auto running = startup("a", "Acme");
    running.runningPID = 7;
    auto disabled = startup("b", "Acme", StartupScope::daemon);
    disabled.disabled = true;
    const StartupGroup mixed{"Acme", {running, disabled, startup("c", "Acme", StartupScope::globalAgent)}};
    auto header = StartupPresenter::header(mixed);
    EXPECT_EQ(header.count, "3 items");
    EXPECT_EQ(header.running, "1 running");
    EXPECT_EQ(header.disabled, "1 disabled");
    EXPECT_EQ(header.scopeSummary, "Daemon \u00B7 Global agent \u00B7 User agent");
    EXPECT_EQ(header.symbol, "app");
    EXPECT_EQ(header.symbolTint, Tint::teal);

    const StartupGroup single{"Tool", {startup("x", "Tool"), startup("y", "Tool")}};
    header = StartupPresenter::header(single);
    EXPECT_EQ(header.scopeSummary, "User agent");
    EXPECT_EQ(header.running, "");
    EXPECT_EQ(header.disabled, "");
}

// A PID shows as "pid N" in primary tint, and its absence as an em dash in tertiary. A disabled
// row reads "Disabled" in orange and drops to 0.65 opacity.
TEST_F(StartupPresenterTest, RowTextsForStatesAndPid) {
    auto item = startup("com.acme.sync", "Acme");
    item.runningPID = 4242;
    item.keepAlive = true;
    auto row = StartupPresenter::row(item);
    EXPECT_EQ(row.pid.text, "pid 4242");
    EXPECT_EQ(row.pid.tint, Tint::primary);
    EXPECT_EQ(row.loginState.text, "Enabled");
    EXPECT_EQ(row.loginState.tint, Tint::secondary);
    EXPECT_EQ(row.keepAliveBadge, "Keep alive");
    EXPECT_EQ(row.keepAlive.text, "Yes");
    EXPECT_DOUBLE_EQ(row.opacity, 1.0);
    EXPECT_EQ(row.scope, "User agent");

    item.runningPID.reset();
    item.keepAlive = false;
    item.disabled = true;
    row = StartupPresenter::row(item);
    EXPECT_EQ(row.pid.text, "\u2014");
    EXPECT_EQ(row.pid.tint, Tint::tertiary);
    EXPECT_EQ(row.loginState.text, "Disabled");
    EXPECT_EQ(row.loginState.tint, Tint::orange);
    EXPECT_EQ(row.keepAliveBadge, "");
    EXPECT_EQ(row.keepAlive.text, "No");
    EXPECT_DOUBLE_EQ(row.opacity, 0.65);

    // The login state is translated; the dash is not.
    L10n::setLanguage(AppLanguage::chinese, false);
    row = StartupPresenter::row(item);
    EXPECT_NE(row.loginState.text, "Disabled");
    EXPECT_EQ(row.pid.text, "\u2014");
}

// A static unit is started when another unit, a socket or D-Bus asks for
// it: it says so instead of "Enabled", and it does not start at login.
TEST_F(StartupPresenterTest, AServiceStartedOnDemandSaysSo) {
    auto onDemand = startup("dbus.service", "D-Bus User Message Bus", StartupScope::systemAgent);
    onDemand.source = StartupSource::userUnit;
    onDemand.onDemand = true;
    auto atLogin = startup("syncthing.service", "Syncthing", StartupScope::systemAgent);
    atLogin.source = StartupSource::userUnit;
    atLogin.unitFileState = "enabled";
    atLogin.runAtLoad = true;
    auto masked = onDemand;
    masked.label = "masked.service";
    // A copy of onDemand, so it is still marked on demand; disabled takes precedence and it reads
    // "Disabled".
    masked.disabled = true;

    EXPECT_EQ(StartupPresenter::row(onDemand).loginState, (StartupText{"On demand", Tint::secondary}));
    EXPECT_EQ(StartupPresenter::row(atLogin).loginState, (StartupText{"Enabled", Tint::secondary}));
    EXPECT_EQ(StartupPresenter::row(masked).loginState, (StartupText{"Disabled", Tint::orange}));
    // Only atLogin runs at load, so the login-only filter leaves out the on-demand unit and its
    // masked copy.
    const auto atLoginOnly = StartupPresenter::filtered({onDemand, atLogin, masked}, {"", false, false, true});
    ASSERT_EQ(atLoginOnly.size(), 1u);
    EXPECT_EQ(atLoginOnly[0].label, "syncthing.service");

    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(StartupPresenter::row(onDemand).loginState.text, "按需启动");
}

// Only a unit enabled in its own right is "Enabled" and has a switch; the
// others say what starts them, and their menu offers no change.
TEST_F(StartupPresenterTest, OnlyAnEnabledUnitIsEnabled) {
    const Folders folders = Folders::under("/home/u");
    const std::string noSwitch = "No login switch in Quarn";
    struct Case {
        std::string state;
        StartupText shown;
        std::string firstEntry;
    };
    const Case cases[] = {
        {"enabled", {"Enabled", Tint::secondary}, "Disable at login…"},
        {"disabled", {"Disabled", Tint::orange}, "Enable at login…"},
        {"static", {"On demand", Tint::secondary}, noSwitch},
        {"indirect", {"Indirect", Tint::secondary}, noSwitch},
        {"enabled-runtime", {"Until reboot", Tint::secondary}, noSwitch},
        {"linked", {"Linked", Tint::secondary}, noSwitch},
        {"linked-runtime", {"Temp. link", Tint::secondary}, noSwitch},
        {"alias", {"Alias", Tint::secondary}, noSwitch},
        {"generated", {"Generated", Tint::secondary}, noSwitch},
        {"transient", {"Transient", Tint::secondary}, noSwitch},
        {"masked", {"Disabled", Tint::orange}, noSwitch},
        {"bad", {"bad", Tint::secondary}, noSwitch},
    };
    // Each unit file state goes through UserUnits::item before reaching the row and the menu, so
    // the mapping from state to text is tested end to end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const UserUnits::Unit unit{"x.service", c.state, "active", 0, "/usr/bin/x",
                                   (folders.config / "systemd/user/x.service").string(), "no"};
        const auto item = UserUnits::item(unit, folders);
        ASSERT_TRUE(item);
        EXPECT_EQ(StartupPresenter::row(*item).loginState, c.shown);
        const auto menu = StartupMenuPresenter::menu(*item);
        ASSERT_FALSE(menu.empty());
        EXPECT_EQ(menu.front().title, c.firstEntry);
        // Only enabled and disabled units carry an action on the first menu entry. Every other
        // state, masked included, gets the no-switch note, and an unknown state such as "bad" is
        // shown as it is.
        EXPECT_EQ(menu.front().kind.has_value(), c.state == "enabled" || c.state == "disabled");
    }

    L10n::setLanguage(AppLanguage::chinese, false);
    // Built directly rather than through UserUnits, to show the translated texts also come from
    // unitFileState.
    StartupItem indirect = startup("x.service", "x", StartupScope::userAgent);
    indirect.source = StartupSource::userUnit;
    indirect.unitFileState = "indirect";
    EXPECT_EQ(StartupPresenter::row(indirect).loginState.text, "间接启用");
    indirect.unitFileState = "enabled-runtime";
    EXPECT_EQ(StartupPresenter::row(indirect).loginState.text, "重启前有效");
}

// An autostart entry kept to another desktop does not start here: it says
// so, rather than "Disabled" that an enable would undo, and offers no enable;
// a process started from it all the same can be quit.
TEST_F(StartupPresenterTest, AnEntryForAnotherDesktopSaysSoAndOffersNoEnable) {
    // otherDesktop wins over disabled for the login state. The running PID is why quit is still
    // the menu's one request.
    StartupItem entry = startup("kde-tool.desktop", "KDE Tool", StartupScope::userAgent);
    entry.source = StartupSource::autostart;
    entry.runAtLoad = true;
    entry.disabled = true;
    entry.otherDesktop = true;
    entry.runningPID = 77;
    EXPECT_EQ(StartupPresenter::row(entry).loginState, (StartupText{"Not here", Tint::secondary}));
    const auto menu = StartupMenuPresenter::menu(entry);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().type, StartupMenuEntry::Type::note);
    EXPECT_EQ(menu.front().title, "Not started in this desktop — no login switch in Quarn");
    std::vector<PendingStartupAction::Kind> requests;
    for (const auto& e : menu) {
        if (e.kind) requests.push_back(*e.kind);
    }
    EXPECT_EQ(requests, std::vector<PendingStartupAction::Kind>{PendingStartupAction::Kind::quit});

    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(StartupPresenter::row(entry).loginState.text, "其他桌面");
    EXPECT_EQ(StartupMenuPresenter::menu(entry).front().title, "不在此桌面启动——在 Quarn 中没有登录开关");
}

// Linux items take their scope title from source and scope together. The same userAgent scope
// reads "User autostart" for an autostart entry and "User service" for a user unit. The summary
// sorts these titles like the macOS ones.
TEST_F(StartupPresenterTest, LinuxItemsShowTheirKindsScope) {
    const auto linuxItem = [](std::string label, StartupSource source, StartupScope scope) {
        StartupItem made = startup(std::move(label), "Tool", scope);
        made.source = source;
        return made;
    };
    const StartupGroup group{"Tool",
                             {linuxItem("a.desktop", StartupSource::autostart, StartupScope::userAgent),
                              linuxItem("b.desktop", StartupSource::autostart, StartupScope::globalAgent),
                              linuxItem("c.service", StartupSource::userUnit, StartupScope::userAgent),
                              linuxItem("d.service", StartupSource::userUnit, StartupScope::globalAgent),
                              linuxItem("e.service", StartupSource::userUnit, StartupScope::systemAgent)}};
    EXPECT_EQ(StartupPresenter::header(group).scopeSummary,
              "Global autostart \u00B7 Global service \u00B7 System service \u00B7 User autostart \u00B7 User service");
    EXPECT_EQ(StartupPresenter::row(group.items[0]).scope, "User autostart");
    // The search finds an item by the title it shows.
    const auto found = StartupPresenter::filtered(group.items, {.query = "user serv"});
    // Only c.service's title "User service" contains "user serv"; a.desktop's "User autostart" and
    // d.service's "Global service" do not.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].label, "c.service");

    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(StartupPresenter::row(group.items[4]).scope, "系统服务");
}

// Lookup searches the whole item list by plist path, and an unknown path or no path gives nullptr.
// countText uses the plural for zero.
TEST_F(StartupPresenterTest, MenuTargetIsLookedUpInTheWholeInventory) {
    const std::vector<StartupItem> items{startup("a", "Acme"), startup("b", "Tool")};
    EXPECT_EQ(StartupPresenter::item(items, items[1].path)->label, "b");
    EXPECT_EQ(StartupPresenter::item(items, std::string("/gone.plist")), nullptr);
    EXPECT_EQ(StartupPresenter::item(items, std::nullopt), nullptr);
    EXPECT_EQ(StartupPresenter::countText(0), "0 items");
}

// The page reads the list again when it is shown and its list is a few
// seconds old: entries and processes change behind its back.
TEST_F(StartupPresenterTest, ShowingThePageReadsAStaleListAgain) {
    // The list is read again when none was loaded, or when at least 5 seconds have passed. After a
    // load at 100, a show at 104.9 keeps the list and a show at 105 reloads it.
    struct Case {
        const char* label;
        std::optional<double> loadedAt;
        double now;
        bool loads;
    };
    const Case cases[] = {
        {"never read", std::nullopt, 100, true},
        {"read just now", 100, 100, false},
        {"read moments ago", 100, 104.9, false},
        {"read a few seconds ago", 100, 105, true},
        {"read long ago", 100, 4000, true},
    };
    for (const auto& c : cases) EXPECT_EQ(StartupPresenter::loadsWhenShown(c.loadedAt, c.now), c.loads) << c.label;
}

}  // namespace
}  // namespace quarn
