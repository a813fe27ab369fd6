/*
 * Tests the scope helpers and the StartupItem value type against fixed tables of expected results.
 * Scopes are checked for order, raw value round-trips, titles, folders under a fixture root and
 * editability. Items built by the item() helper are checked for their display name, third-party
 * flag, running state, manageability, identity, equality and hashing. Linux items, which add a
 * source and a login switch, get their own table, and lastPathComponent is checked on edge-case
 * paths.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "kit/startup/StartupItem.h"

namespace quarn {
namespace {

TEST(StartupScopeTest, CasesInOrderWithRawValuesTitlesFoldersAndEditability) {
    // The expected folders show user scopes resolving under base/home and the other scopes under
    // base/root.
    const Folders folders = Folders::under("/tmp/base");
    struct Case {
        StartupScope scope;
        std::string raw;
        std::string title;
        std::filesystem::path folder;
        bool editable;
    };
    const std::vector<Case> cases{
        {StartupScope::userAgent, "userAgent", "User agent", "/tmp/base/home/Library/LaunchAgents", true},
        {StartupScope::globalAgent, "globalAgent", "Global agent", "/tmp/base/root/Library/LaunchAgents", false},
        {StartupScope::daemon, "daemon", "Daemon", "/tmp/base/root/Library/LaunchDaemons", false},
        {StartupScope::systemAgent, "systemAgent", "System agent", "/tmp/base/root/System/Library/LaunchAgents", false},
        {StartupScope::systemDaemon, "systemDaemon", "System daemon", "/tmp/base/root/System/Library/LaunchDaemons",
         false},
    };
    // ASSERT rather than EXPECT, so a size mismatch stops the test before allCases[i] is indexed
    // past its end.
    ASSERT_EQ(startup_scope::allCases.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(startup_scope::allCases[i], c.scope);
        // Each scope's order equals its position in allCases, so the table order is also the sort
        // order.
        EXPECT_EQ(startup_scope::order(c.scope), static_cast<int>(i));
        EXPECT_EQ(startup_scope::rawValue(c.scope), c.raw);
        EXPECT_EQ(startup_scope::fromRaw(c.raw), c.scope);
        EXPECT_EQ(startup_scope::title(c.scope), c.title);
        EXPECT_EQ(startup_scope::folder(c.scope, folders), c.folder);
        EXPECT_EQ(startup_scope::isUserEditable(c.scope), c.editable);
    }
    // fromRaw matches exactly: a value differing only in case is rejected, and so is the empty
    // string.
    EXPECT_FALSE(startup_scope::fromRaw("UserAgent").has_value());
    EXPECT_FALSE(startup_scope::fromRaw("").has_value());
}

// Builds an item whose plist path comes from its label, e.g. "com.example.a" gives
// "/Users/me/Library/LaunchAgents/com.example.a.plist"; every other field keeps its default.
StartupItem item(std::string label, std::string program, std::string owner, std::optional<std::string> ownerPath,
                 StartupScope scope = StartupScope::userAgent) {
    StartupItem value;
    value.label = std::move(label);
    // Reads value.label, not label, because label has already been moved from.
    value.path = "/Users/me/Library/LaunchAgents/" + value.label + ".plist";
    value.scope = scope;
    value.program = std::move(program);
    value.owner = std::move(owner);
    value.ownerPath = std::move(ownerPath);
    return value;
}

TEST(StartupItemTest, NameAndThirdParty) {
    struct Case {
        std::string what;
        StartupItem item;
        std::string name;
        bool thirdParty;
    };
    // The expected name is the program's last path component, or the label when the program is
    // empty. Third-party is false for an owner of "macOS" or a path under /System. A present
    // ownerPath is judged instead of the program, so /usr/libexec/z with an app owner counts as
    // third-party.
    const std::vector<Case> cases{
        {"program file name", item("com.example.sync", "/Applications/Example.app/Contents/MacOS/sync", "Example",
                                   "/Applications/Example.app"),
         "sync", true},
        {"label when no program", item("com.example.empty", "", "\u2014", std::nullopt), "com.example.empty", true},
        {"owned by macOS", item("com.example.x", "/opt/x", "macOS", "/opt/x"), "x", false},
        {"app bundle under /System", item("com.example.y", "/System/Applications/Y.app/Contents/MacOS/y", "Y",
                                          "/System/Applications/Y.app"),
         "y", false},
        {"Homebrew", item("homebrew.mxcl.redis", "/opt/homebrew/opt/redis/bin/redis-server", "Homebrew",
                          "/opt/homebrew/opt/redis/bin/redis-server"),
         "redis-server", true},
        {"owner path wins over program", item("com.example.z", "/usr/libexec/z", "Z", "/Applications/Z.app"), "z",
         true},
        {"program when no owner path", item("com.example.w", "/usr/sbin/w", "w", std::nullopt), "w", false},
        {"/usr/local is not the system's", item("com.example.v", "/usr/local/bin/v", "v", "/usr/local/bin/v"), "v",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.item.name(), c.name);
        EXPECT_EQ(c.item.isThirdParty(), c.thirdParty);
    }
}

TEST(StartupItemTest, RunningManageableIdentityAndEquality) {
    StartupItem a = item("com.example.a", "/opt/a", "a", "/opt/a");
    EXPECT_FALSE(a.isRunning());
    EXPECT_TRUE(a.canManage());
    // Identity is the plist path, so two items read from the same file share an id.
    EXPECT_EQ(a.id(), a.path);
    a.runningPID = 812;
    EXPECT_TRUE(a.isRunning());
    // With the helper's default source, every scope but userAgent is expected to be unmanageable.
    for (auto scope : {StartupScope::globalAgent, StartupScope::daemon, StartupScope::systemAgent,
                       StartupScope::systemDaemon}) {
        StartupItem other = a;
        other.scope = scope;
        EXPECT_FALSE(other.canManage());
    }

    // Equality and hashing cover every field.
    const std::vector<std::function<void(StartupItem&)>> changes{
        [](StartupItem& i) { i.label += "x"; },         [](StartupItem& i) { i.path += "x"; },
        [](StartupItem& i) { i.scope = StartupScope::daemon; },
        [](StartupItem& i) { i.program += "x"; },       [](StartupItem& i) { i.runAtLoad = true; },
        [](StartupItem& i) { i.keepAlive = true; },     [](StartupItem& i) { i.disabled = true; },
        [](StartupItem& i) { i.owner += "x"; },         [](StartupItem& i) { i.ownerPath.reset(); },
        [](StartupItem& i) { i.runningPID = 813; },     [](StartupItem& i) { i.runningPID.reset(); },
        [](StartupItem& i) { i.source = StartupSource::autostart; },
        [](StartupItem& i) { i.hasLoginSwitch = true; },
    };
    // Each change alters exactly one field of a, so a changed item that compared equal to a would
    // collapse into it in the set.
    std::unordered_set<StartupItem> distinct{a};
    for (const auto& change : changes) {
        StartupItem changed = a;
        change(changed);
        EXPECT_NE(changed, a);
        distinct.insert(changed);
    }
    // Thirteen changes plus a itself give fourteen distinct items; setting runningPID to 813 and
    // clearing it must also stay apart.
    EXPECT_EQ(distinct.size(), changes.size() + 1);
    StartupItem copy = a;
    EXPECT_EQ(copy, a);
    // Equal items must hash alike, or unordered containers would treat copies as different.
    EXPECT_EQ(std::hash<StartupItem>{}(copy), std::hash<StartupItem>{}(a));
}

// Linux items: changeable by their login switch, whatever their scope;
// third-party unless the distribution's packages put the program there.
TEST(StartupItemTest, LinuxItemsSwitchAndOwnership) {
    struct Case {
        std::string what;
        StartupSource source;
        StartupScope scope;
        bool hasLoginSwitch;
        std::string program;
        bool canManage;
        bool thirdParty;
    };
    const std::vector<Case> cases{
        {"system autostart entry of a package", StartupSource::autostart, StartupScope::globalAgent, true,
         "/usr/bin/nm-applet", true, false},
        {"user's own script", StartupSource::autostart, StartupScope::userAgent, true, "/home/u/bin/sync", true, true},
        {"program in /usr/local", StartupSource::userUnit, StartupScope::globalAgent, true, "/usr/local/bin/x", true,
         true},
        {"program in /opt", StartupSource::userUnit, StartupScope::systemAgent, true, "/opt/x/bin/x", true, true},
        {"static service", StartupSource::userUnit, StartupScope::userAgent, false, "/usr/libexec/x", false, false},
        {"service in /lib", StartupSource::userUnit, StartupScope::systemAgent, false, "/lib/systemd/x", false, false},
        // The launchd rule still holds for property lists: /usr/bin is not macOS's own folder.
        {"launchd job", StartupSource::launchd, StartupScope::userAgent, false, "/usr/bin/x", true, true},
    };
    // For autostart and user-unit sources, manageability follows hasLoginSwitch whatever the
    // scope, as the /opt case under systemAgent shows.
    for (const auto& c : cases) {
        // ownerPath is left empty, so third-party is decided from the program path alone.
        StartupItem value = item("x", c.program, "x", std::nullopt, c.scope);
        value.source = c.source;
        value.hasLoginSwitch = c.hasLoginSwitch;
        EXPECT_EQ(value.canManage(), c.canManage) << c.what;
        EXPECT_EQ(value.isThirdParty(), c.thirdParty) << c.what;
    }
}

TEST(StartupItemTest, LastPathComponent) {
    // A trailing slash is ignored ("App.app"), while "/" and "" come back unchanged.
    for (auto [path, last] : std::vector<std::pair<std::string, std::string>>{
             {"/usr/bin/ssh-agent", "ssh-agent"}, {"relative/tool", "tool"}, {"tool", "tool"},
             {"/Applications/App.app/", "App.app"}, {"/", "/"}, {"", ""}}) {
        EXPECT_EQ(startup_item::lastPathComponent(path), last) << path;
    }
}

}  // namespace
}  // namespace quarn
