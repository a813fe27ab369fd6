#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DesktopSession.h"

namespace quarn {
namespace {

// The X cursor library reads theme descriptions with a read that waits:
// the folders of the user's home, which any program may fill, are dropped.
TEST(DesktopSessionTest, CursorPathKeepsOnlyFoldersOutsideTheHome) {
    struct Case {
        std::string current;
        std::string home;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", "/home/ann", "/usr/share/icons:/usr/share/pixmaps"},  // the library's default, less ~/…
        {"/home/ann/.icons:/opt/cursors:/usr/share/icons", "/home/ann", "/opt/cursors:/usr/share/icons"},
        {"/home/ann/:/home/annex/icons", "/home/ann/", "/home/annex/icons"},
        {"~/.icons:relative:/usr/share/icons", "/home/ann", "/usr/share/icons"},
        {"/home/ann/.icons", "/home/ann", "/usr/share/icons:/usr/share/pixmaps"},
        {"::/usr/share/icons:", "", "/usr/share/icons"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopSession::systemCursorPath(c.current, c.home), c.expected) << c.current << " in " << c.home;
    }
}

}  // namespace
}  // namespace quarn
