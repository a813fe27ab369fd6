/*
 * Tests NowPresenter, which turns app groups into table rows and actions: the search filter, row
 * cell texts, kind symbols and columns, app icons, the context menu, the quit alert, and which
 * processes a quit would stop. Every method is static and is given the groups, a ManageCheck and
 * an optional collector pid. quitTargets decides which processes would be stopped, and the context
 * menu and the quit alert both report their counts from it. The fixture restores English around
 * each test, since some tests switch to Chinese.
 */
#include <gtest/gtest.h>

#include "app/present/now/NowPresenter.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

using test::group;
using test::process;

constexpr int64_t MiB = 1024 * 1024;

// Manageable: every process with an even PID.
const ManageCheck evenPIDs = [](const ProcessSample& s) { return s.pid() % 2 == 0; };

std::vector<std::string> ids(const std::vector<AppGroup>& groups) {
    std::vector<std::string> result;
    for (const auto& g : groups) result.push_back(g.id);
    return result;
}

class NowPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// Matching is a case-insensitive substring search over the group name and every process name, with
// non-ASCII case folding. The query is not trimmed, diacritics matter, ids are never searched, and
// an empty query keeps every group in order.
TEST_F(NowPresenterTest, FilterTable) {
    const std::vector<AppGroup> groups{
        group("app:chrome", "Google Chrome", {process(10, "Google Chrome Helper"), process(11, "chrome_crashpad")}),
        group("app:code", "Visual Studio Code", {process(20, "Code Helper (Renderer)")}),
        group("daemon:docker", "Docker", {process(30, "com.docker.backend"), process(31, "qemu-system-aarch64")}),
        group("unknown:x", "Ärger", {process(40, "ärger")}),
    };
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty query keeps all in model order", "", {"app:chrome", "app:code", "daemon:docker", "unknown:x"}},
        {"group name", "Visual", {"app:code"}},
        {"lower case finds upper case", "docker", {"daemon:docker"}},
        {"upper case finds lower case", "CHROME", {"app:chrome"}},
        {"process name only", "qemu", {"daemon:docker"}},
        {"one blank", " ", {"app:chrome", "app:code"}},
        {"trailing blank is searched", "docker ", {}},
        {"leading blank is searched", " Code", {"app:code"}},
        {"no match", "firefox", {}},
        {"ids are not searched", "daemon:", {}},
        {"non-ASCII case folding", "ÄRGER", {"unknown:x"}},
        {"diacritics matter", "arger", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(NowPresenter::filtered(groups, c.query)), c.expected) << c.name;
}

// A match on one process keeps the whole group, so memory stays 300 + 20 = 320 MiB.
TEST_F(NowPresenterTest, MatchingGroupIsKeptWhole) {
    const auto g = group("app:docker", "Docker", {process(1, "qemu", 300 * MiB), process(2, "vpnkit", 20 * MiB)});
    const auto kept = NowPresenter::filtered({g}, "vpn");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].processes.size(), 2u);
    EXPECT_EQ(kept[0].memory(), 320 * MiB);
}

// The ×N count shows only above one process. CPU shows one decimal and is tinted primary when set
// (12.34 → "12.3%"), and is otherwise a secondary dash. Any RSS fallback, even one byte, marks
// memory as approximate. The longest-running time is now minus oldestStart, 3660 s → "1 hr 1 min",
// and a future start reads "0 sec".
TEST_F(NowPresenterTest, CellTextTable) {
    const double now = 2'000'000;
    auto one = group("app:one", "One", {process(1, "one", 512 * MiB)});
    one.cpuPrecise = 12.34;
    auto twelve = group("app:many", "Many", {});
    for (int i = 0; i < 12; ++i) twelve.processes.push_back(process(100 + i, "h"));
    twelve.oldestStart = static_cast<int64_t>(now) - 3660;
    auto future = group("app:f", "Future", {process(3, "f")});
    future.oldestStart = static_cast<int64_t>(now) + 100;
    auto approximate = group("app:r", "RSS only", {process(4, "r")});
    approximate.rssFallback = 1;

    struct Case {
        const char* name;
        AppGroup group;
        std::optional<std::string> count;
        std::string memory;
        bool approximate;
        std::string cpu;
        Tint cpuTint;
        std::string procs;
        std::string longest;
    };
    const Case cases[] = {
        {"one process has no count", one, std::nullopt, "512 MB", false, "12.3%", Tint::primary, "1",
         Fmt::duration(now - one.oldestStart)},
        {"twelve processes", twelve, "\u00d712", "\u2014", false, "\u2014", Tint::secondary, "12", "1 hr 1 min"},
        {"start in the future", future, std::nullopt, "\u2014", false, "\u2014", Tint::secondary, "1", "0 sec"},
        {"one RSS byte is approximate", approximate, std::nullopt, "1 byte", true, "\u2014", Tint::secondary, "1",
         Fmt::duration(now)},
    };
    for (const auto& c : cases) {
        const RosterCells cells = NowPresenter::cells(c.group, now);
        EXPECT_EQ(cells.countText, c.count) << c.name;
        EXPECT_EQ(cells.memoryText, c.memory) << c.name;
        EXPECT_EQ(cells.memoryApproximate, c.approximate) << c.name;
        EXPECT_EQ(cells.cpuText, c.cpu) << c.name;
        EXPECT_EQ(cells.cpuTint, c.cpuTint) << c.name;
        EXPECT_EQ(cells.processCountText, c.procs) << c.name;
        EXPECT_EQ(cells.longestRunningText, c.longest) << c.name;
        EXPECT_EQ(cells.name, c.group.name) << c.name;
    }
}

// There are six columns: App has a minimum width of 190 and no maximum, column 3 is fixed at 52,
// and the CPU header stays untranslated in Chinese.
TEST_F(NowPresenterTest, KindSymbolsAndColumns) {
    EXPECT_EQ(NowPresenter::kindSymbol(Attribution::Kind::app), "app.fill");
    EXPECT_EQ(NowPresenter::kindSymbol(Attribution::Kind::agent), "bolt.horizontal.circle");
    EXPECT_EQ(NowPresenter::kindSymbol(Attribution::Kind::daemon), "gearshape.2");
    EXPECT_EQ(NowPresenter::kindSymbol(Attribution::Kind::system), "apple.logo");
    EXPECT_EQ(NowPresenter::kindSymbol(Attribution::Kind::unknown), "questionmark.circle");

    const auto columns = NowPresenter::columns();
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0].header, "App");
    EXPECT_EQ(columns[0].minWidth, 190);
    EXPECT_FALSE(columns[0].maxWidth);
    EXPECT_EQ(columns[2].header, "CPU");
    EXPECT_EQ(columns[3].minWidth, 52);
    EXPECT_EQ(columns[3].maxWidth, 52);

    L10n::setLanguage(AppLanguage::chinese, false);
    const auto chinese = NowPresenter::columns();
    EXPECT_NE(chinese[0].header, "App");
    EXPECT_EQ(chinese[2].header, "CPU");
}

// A group gets an app icon only when its kind is app and the map holds a non-empty name under its
// id. The kind symbol stays set as a fallback, and without a map there is no icon.
TEST_F(NowPresenterTest, OnlyAppGroupsTakeTheirDesktopEntrysIcon) {
    AppGroup editor = group("app:org.example.Editor.desktop", "Editor", {});
    editor.kind = Attribution::Kind::app;
    AppGroup impostor = group("unknown:org.example.Editor.desktop", "editor", {});
    impostor.kind = Attribution::Kind::unknown;
    AppGroup plain = group("app:com.example.bundle", "Bundle", {});
    plain.kind = Attribution::Kind::app;
    const std::unordered_map<std::string, std::string> icons{{"app:org.example.Editor.desktop", "text-editor"},
                                                             {"unknown:org.example.Editor.desktop", "text-editor"},
                                                             {"app:com.example.bundle", ""}};
    EXPECT_EQ(NowPresenter::cells(editor, 0, icons).appIcon, "text-editor");
    EXPECT_EQ(NowPresenter::cells(editor, 0, icons).kindSymbol, "app.fill") << "kept for rows the icon fails";
    EXPECT_FALSE(NowPresenter::cells(impostor, 0, icons).appIcon);
    EXPECT_FALSE(NowPresenter::cells(plain, 0, icons).appIcon) << "an empty name is no icon";
    EXPECT_FALSE(NowPresenter::cells(editor, 0).appIcon);
}

// No menu appears for an empty selection or an unknown id. With several ids only the first is
// used. Quit counts manageable processes and is enabled only from two. Reveal needs a bundle path.
// The label is singular for one process.
TEST_F(NowPresenterTest, ContextMenuStateTable) {
    auto bundled = group("app:b", "Bundled", {process(2, "a"), process(4, "b"), process(5, "c")});
    bundled.bundlePath = "/Applications/Bundled.app";
    const std::vector<AppGroup> groups{
        group("app:none", "None", {process(1, "a"), process(3, "b")}),
        group("app:one", "One", {process(2, "a"), process(3, "b")}),
        bundled,
    };
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool menu;
        std::string quit;
        bool quitEnabled;
        bool revealEnabled;
    };
    const Case cases[] = {
        {"empty space", {}, false, "", false, false},
        {"unknown id", {"app:gone"}, false, "", false, false},
        {"no manageable process", {"app:none"}, true, "Quit app (0 processes)", false, false},
        {"one manageable process", {"app:one"}, true, "Quit app (1 process)", false, false},
        {"two manageable, bundle path", {"app:b"}, true, "Quit app (2 processes)", true, true},
        {"first id of the set", {"app:b", "app:none"}, true, "Quit app (2 processes)", true, true},
    };
    for (const auto& c : cases) {
        const auto menu = NowPresenter::contextMenu(groups, c.ids, evenPIDs);
        ASSERT_EQ(menu.has_value(), c.menu) << c.name;
        if (!menu) continue;
        EXPECT_EQ(menu->quitText, c.quit) << c.name;
        EXPECT_EQ(menu->quitEnabled, c.quitEnabled) << c.name;
        EXPECT_EQ(menu->revealPath.has_value(), c.revealEnabled) << c.name;
        EXPECT_EQ(menu->revealText, "Show in File Manager") << c.name;
    }
}

// The menu looks up ids in the full list, so a row hidden by the search still gets a menu.
TEST_F(NowPresenterTest, ContextMenuLooksInTheWholeListNotTheFilteredOne) {
    const std::vector<AppGroup> groups{group("app:a", "Alpha", {process(2, "a")})};
    ASSERT_TRUE(NowPresenter::filtered(groups, "zzz").empty());
    EXPECT_TRUE(NowPresenter::contextMenu(groups, {"app:a"}, evenPIDs));
}

// Without a target the alert is generic, with no message and no targets.
TEST_F(NowPresenterTest, QuitAlertTexts) {
    const auto noTarget = NowPresenter::quitAlert(std::nullopt, evenPIDs);
    EXPECT_EQ(noTarget.title, "Quit app?");
    EXPECT_FALSE(noTarget.message);
    EXPECT_EQ(noTarget.confirmText, "Quit");
    EXPECT_EQ(noTarget.cancelText, "Cancel");
    EXPECT_TRUE(noTarget.targets.empty());

    // Two of three processes manageable; the message carries the whole group's memory.
    auto g = group("app:s", "Slack", {process(2, "Slack", 600 * MiB), process(3, "helper", 300 * MiB),
                                      process(4, "Slack Helper", 100 * MiB)});
    g.rssFallback = 24 * MiB;
    // Targets are the manageable processes in group order (2 then 4). The total covers the whole
    // group, 600 + 300 + 100 + 24 = 1024 MiB, not just the targets.
    const auto alert = NowPresenter::quitAlert(g, evenPIDs);
    EXPECT_EQ(alert.title, "Quit Slack?");
    EXPECT_EQ(alert.message,
              "This stops 2 processes (" + Fmt::bytes(1024 * MiB) +
                  " in total, helpers included). Other apps are not affected.");
    ASSERT_EQ(alert.targets.size(), 2u);
    EXPECT_EQ(alert.targets[0].pid(), 2);
    EXPECT_EQ(alert.targets[1].pid(), 4);
}

// Run as root, every system process is "manageable": the pooled system group
// must still not be stopped as a whole, nor the collector with any group,
// and only an app's own group is told that other apps are not affected.
TEST_F(NowPresenterTest, QuitTargetsLeaveOutSystemGroupsAndTheCollector) {
    const ManageCheck everything = [](const ProcessSample&) { return true; };
    // System-kind processes share the key "system:other"; every other process is keyed by its own
    // name.
    const auto owned = [](int32_t pid, const std::string& name, Attribution::Kind kind) {
        auto p = process(pid, name, 10 * MiB, 0);
        p.attribution.kind = kind;
        p.attribution.key = kind == Attribution::Kind::system ? "system:other" : name;
        return p;
    };
    const auto groupOf = [](std::string id, Attribution::Kind kind, std::vector<EnrichedProcess> members) {
        auto g = group(std::move(id), "Group", std::move(members));
        g.kind = kind;
        return g;
    };
    // Sets the attribution key to the given service unit, replacing the name key.
    const auto inService = [](EnrichedProcess p, const std::string& unit) {
        p.attribution.key = unit;
        return p;
    };
    using Kind = Attribution::Kind;
    constexpr int32_t collector = 31;
    // Only app groups get the "helpers included … not affected" wording; every other kind gets the
    // plain total.
    const std::string withoutPromise = "This stops %d processes (" + Fmt::bytes(30 * MiB) + " in total).";
    const std::string withPromise =
        "This stops %d processes (" + Fmt::bytes(30 * MiB) + " in total, helpers included). Other apps are not affected.";
    struct Case {
        const char* name;
        AppGroup group;
        std::vector<int32_t> targets;
        std::string message;  // %d stands for the count
    };
    // System-kind groups never yield targets, even when all are manageable. An app group drops the
    // collector pid 31, and an unknown-kind group keeps all. In these cases the daemon group keyed
    // to a system unit yields none, while the agent group keyed to a user unit keeps all three.
    const Case cases[] = {
        {"pooled system group",
         groupOf("system:system:other", Kind::system,
                 {owned(10, "Xorg", Kind::system), owned(11, "bash", Kind::system), owned(12, "sshd", Kind::system)}),
         {}, withoutPromise},
        {"a large system process's own group",
         groupOf("system:system:postgres", Kind::system,
                 {owned(13, "postgres", Kind::system), owned(14, "postgres", Kind::system),
                  owned(15, "postgres", Kind::system)}),
         {}, withoutPromise},
        {"an app", groupOf("app:e", Kind::app, {owned(20, "e", Kind::app), owned(21, "e1", Kind::app),
                                                owned(22, "e2", Kind::app)}),
         {20, 21, 22}, withPromise},
        {"an app that started the collector",
         groupOf("app:q", Kind::app,
                 {owned(30, "Quarn", Kind::app), owned(collector, "QuarnAgent", Kind::app), owned(32, "sh", Kind::app)}),
         {30, 32}, withPromise},
        {"processes grouped by program name",
         groupOf("unknown:bash", Kind::unknown,
                 {owned(40, "bash", Kind::unknown), owned(41, "bash", Kind::unknown), owned(42, "bash", Kind::unknown)}),
         {40, 41, 42}, withoutPromise},
        // A service of the system's manager is the system's; one of the user's own is not.
        {"a system service",
         groupOf("daemon:gdm.service", Kind::daemon,
                 {inService(owned(50, "gdm3", Kind::daemon), "gdm.service"),
                  inService(owned(51, "gdm-session-worker", Kind::daemon), "gdm.service"),
                  inService(owned(52, "Xorg", Kind::daemon), "gdm.service")}),
         {}, withoutPromise},
        {"a user service",
         groupOf("agent:pipewire.service", Kind::agent,
                 {inService(owned(60, "pipewire", Kind::agent), "pipewire.service"),
                  inService(owned(61, "pw-helper", Kind::agent), "pipewire.service"),
                  inService(owned(62, "pw-helper", Kind::agent), "pipewire.service")}),
         {60, 61, 62}, withoutPromise},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> pids;
        for (const auto& p : NowPresenter::quitTargets(c.group, everything, collector)) pids.push_back(p.pid());
        EXPECT_EQ(pids, c.targets);

        const auto menu = NowPresenter::contextMenu({c.group}, {c.group.id}, everything, collector);
        ASSERT_TRUE(menu);
        // The label stays plural even for 0 targets, and the menu enables quitting only from two.
        EXPECT_EQ(menu->quitText, "Quit app (" + std::to_string(c.targets.size()) + " processes)");
        EXPECT_EQ(menu->quitEnabled, c.targets.size() >= 2);

        const auto alert = NowPresenter::quitAlert(c.group, everything, collector);
        EXPECT_EQ(alert.targets.size(), c.targets.size());
        std::string message = c.message;
        // Puts the actual target count in place of %d before comparing.
        message.replace(message.find("%d"), 2, std::to_string(c.targets.size()));
        EXPECT_EQ(alert.message, message);
    }
}

// In Chinese the toolbar wording changes, but the time and the process count still appear.
// TearDown brings back English.
TEST_F(NowPresenterTest, ToolbarTextsInChinese) {
    EXPECT_EQ(NowPresenter::updatedText("10:04:05"), "Updated 10:04:05");
    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_NE(NowPresenter::updatedText("10:04:05"), "Updated 10:04:05");
    EXPECT_NE(NowPresenter::updatedText("10:04:05").find("10:04:05"), std::string::npos);
    EXPECT_NE(NowPresenter::searchPrompt(), "Search apps or processes");
    const std::vector<AppGroup> groups{group("app:a", "A", {process(2, "a"), process(4, "b")})};
    const auto menu = NowPresenter::contextMenu(groups, {"app:a"}, evenPIDs);
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->quitText.find('2'), std::string::npos);
    EXPECT_NE(menu->quitText, "Quit app (2 processes)");
}

}  // namespace
}  // namespace quarn
