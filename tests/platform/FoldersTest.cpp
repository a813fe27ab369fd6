/*
 * Checks how Folders turns the environment into folder lists and per-user folders, and how it
 * joins them into the folders searched for application entries. Each case sets its variables for
 * one loop pass, reads a fresh Folders::fromEnvironment(), and compares the fields against what
 * the case expects. Folders::under builds a test tree whose home sits inside the given root and
 * which names no desktop.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Folders.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using Paths = std::vector<std::filesystem::path>;
using test::ScopedVariable;

TEST(FoldersTest, DataFoldersAndSearchPathComeFromTheEnvironment) {
    struct Case {
        const char* dataDirs;
        const char* path;
        Paths expectedData;
        Paths expectedPath;
    };
    // In the third case, only absolute entries survive, in order and as written: "relative", the
    // empty item, "." and "bin" are dropped, and "/usr/share/" keeps its trailing slash. When
    // nothing absolute is left, as in the fourth case, the defaults apply just as for unset or
    // empty.
    const std::vector<Case> cases{
        {nullptr, nullptr, {"/usr/local/share", "/usr/share"}, {"/usr/local/bin", "/usr/bin", "/bin"}},
        {"", "", {"/usr/local/share", "/usr/share"}, {"/usr/local/bin", "/usr/bin", "/bin"}},
        {"/opt/share:relative::/usr/share/", "/opt/bin:.:bin:/usr/bin", {"/opt/share", "/usr/share/"},
         {"/opt/bin", "/usr/bin"}},
        {"relative", ".", {"/usr/local/share", "/usr/share"}, {"/usr/local/bin", "/usr/bin", "/bin"}},
    };
    for (const auto& c : cases) {
        // A null value stands for an unset variable, so the first two cases tell unset and empty
        // apart, though both give the defaults.
        const ScopedVariable data("XDG_DATA_DIRS", c.dataDirs);
        const ScopedVariable path("PATH", c.path);
        const Folders folders = Folders::fromEnvironment();
        EXPECT_EQ(folders.dataDirs, c.expectedData) << (c.dataDirs ? c.dataDirs : "(unset)");
        EXPECT_EQ(folders.programSearchPath, c.expectedPath) << (c.path ? c.path : "(unset)");
    }
}

// The per-user XDG folders follow their variables when those hold an
// absolute path, and the home folder's defaults otherwise.
TEST(FoldersTest, PerUserFoldersComeFromTheirVariablesElseTheHomeDefaults) {
    struct Case {
        const char* value;  // of every XDG_*_HOME variable
        bool fromVariable;
    };
    // "relative/x" is set but not absolute, so it falls back to the home defaults like unset and
    // empty do.
    const std::vector<Case> cases{{nullptr, false}, {"", false}, {"relative/x", false}, {"/xdg/x", true}};
    const ScopedVariable home("HOME", "/home/me");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const ScopedVariable data("XDG_DATA_HOME", c.value);
        const ScopedVariable config("XDG_CONFIG_HOME", c.value);
        const ScopedVariable cache("XDG_CACHE_HOME", c.value);
        const ScopedVariable state("XDG_STATE_HOME", c.value);
        const Folders folders = Folders::fromEnvironment();
        const auto expected = [&](const char* fallback) {
            return std::filesystem::path(c.fromVariable ? c.value : fallback);
        };
        EXPECT_EQ(folders.applicationSupport, expected("/home/me/.local/share"));
        EXPECT_EQ(folders.config, expected("/home/me/.config"));
        EXPECT_EQ(folders.cache, expected("/home/me/.cache"));
        EXPECT_EQ(folders.state, expected("/home/me/.local/state"));
        // These two stay under HOME whatever the XDG variables hold.
        EXPECT_EQ(folders.flatpakAppData(), "/home/me/.var/app");
        EXPECT_EQ(folders.snapUserData(), "/home/me/snap");
    }
    // Test trees have every per-user folder inside their home.
    const Folders under = Folders::under("/t");
    EXPECT_EQ(under.cache, "/t/home/.cache");
    EXPECT_EQ(under.state, "/t/home/.local/state");
}

// The session's desktops choose among desktop entries; a test tree names none.
TEST(FoldersTest, DesktopsComeFromXdgCurrentDesktop) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* value;
        Names desktops;
    };
    // Empty items between, before or after colons are skipped, and the remaining names keep their
    // order.
    const std::vector<Case> cases{
        {nullptr, {}},
        {"", {}},
        {"KDE", {"KDE"}},
        {"X-Cinnamon:GNOME", {"X-Cinnamon", "GNOME"}},
        {":ubuntu::GNOME:", {"ubuntu", "GNOME"}},
    };
    for (const auto& c : cases) {
        const ScopedVariable desktop("XDG_CURRENT_DESKTOP", c.value);
        EXPECT_EQ(Folders::fromEnvironment().currentDesktops, c.desktops) << (c.value ? c.value : "(unset)");
        EXPECT_TRUE(Folders::under("/t").currentDesktops.empty());
    }
}

TEST(FoldersTest, EntryFoldersRunFromTheUsersToTheExportsEachOnce) {
    // Built field by field rather than from the environment, so the expected list depends only on
    // these three values.
    Folders folders;
    folders.home = "/home/me";
    folders.applicationSupport = "/home/me/.local/share";
    folders.dataDirs = {"/home/me/.local/share/flatpak/exports/share/", "/usr/share", "/usr/share/"};
    // Expected order: the user's applicationSupport, then each data folder with "applications"
    // appended, then the fixed system flatpak and snapd folders. "/usr/share" and "/usr/share/"
    // both give "/usr/share/applications", which appears only once.
    EXPECT_EQ(folders.applicationEntryFolders(),
              (Paths{"/home/me/.local/share/applications", "/home/me/.local/share/flatpak/exports/share/applications",
                     "/usr/share/applications", "/var/lib/flatpak/exports/share/applications",
                     "/var/lib/snapd/desktop/applications"}));
}

}  // namespace
}  // namespace quarn
