#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DesktopSession.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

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

// Read on another thread, so that a read that waits on a FIFO fails the
// test instead of stopping it; the guard's time is never what is tested.
DesktopSession::XResources readGuarded(const char* server, const std::string& home, const char* xenvironment) {
    auto result = std::make_shared<std::promise<DesktopSession::XResources>>();
    auto future = result->get_future();
    const std::string serverText = server != nullptr ? server : "";
    const std::string environmentText = xenvironment != nullptr ? xenvironment : "";
    std::thread([=] {
        result->set_value(DesktopSession::xResources(server != nullptr ? serverText.c_str() : nullptr, home,
                                                     xenvironment != nullptr ? environmentText.c_str() : nullptr,
                                                     "host"));
    }).detach();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "reading the resources never ended";
        return {"never", "never"};
    }
    return future.get();
}

// Xlib would read ~/.Xdefaults and ~/.Xdefaults-<host> with a read that
// waits, on the GUI thread, at the window's first pointer: any program of
// the user could keep the window from showing with a FIFO there. The same
// resources are read here without waiting, from the same files.
TEST(DesktopSessionTest, XResourcesComeFromTheSameFilesReadWithoutWaiting) {
    test::TempDir home;
    const std::string h = home.path().string();
    ASSERT_EQ(::mkfifo((home / ".Xdefaults").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((home / ".Xdefaults-host").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((home / "environment").c_str(), 0600), 0);
    auto read = readGuarded(nullptr, h, nullptr);
    EXPECT_EQ(read.base, "");
    EXPECT_EQ(read.user, "");
    read = readGuarded(nullptr, h, (home / "environment").c_str());
    EXPECT_EQ(read.user, "") << "$XENVIRONMENT naming a FIFO";

    stdfs::remove(home / ".Xdefaults");
    stdfs::remove(home / ".Xdefaults-host");
    test::writeFile(home / ".Xdefaults", "Xcursor.size: 48\n");
    test::writeFile(home / ".Xdefaults-host", "Xcursor.theme: plain\n");
    test::writeFile(home / "chosen", "Xcursor.theme: chosen\n");
    read = readGuarded(nullptr, h, nullptr);
    EXPECT_EQ(read.base, "Xcursor.size: 48\n");
    EXPECT_EQ(read.user, "Xcursor.theme: plain\n");
    read = readGuarded("Xft.dpi: 96\n", h, (home / "chosen").c_str());
    EXPECT_EQ(read.base, "Xft.dpi: 96\n") << "the server's resources stand for ~/.Xdefaults";
    EXPECT_EQ(read.user, "Xcursor.theme: chosen\n") << "$XENVIRONMENT stands for ~/.Xdefaults-<host>";

    test::writeFile(home / ".Xdefaults", std::string(DesktopSession::maxXResourceBytes + 1, ' '));
    EXPECT_EQ(readGuarded(nullptr, h, nullptr).base, "") << "too large";
}

}  // namespace
}  // namespace quarn
