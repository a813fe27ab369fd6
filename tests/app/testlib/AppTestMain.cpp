// The app's test programs run like the kit's, inside a sandbox (HOME and the
// XDG folders in a temporary folder), with one QApplication for widget tests.
// The platform plugin comes from QT_QPA_PLATFORM (offscreen unless named).
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

#include "app/ui/icons/IconWorker.h"
#include "platform/Folders.h"
#include "testlib/TestSupport.h"

namespace quarn::test {
void setSandbox(const std::filesystem::path& path);
}

int main(int argc, char** argv) {
    // The icon decoder of a test starts this program again as its worker.
    if (quarn::icon_worker::requested(argc, argv)) return quarn::icon_worker::run(argc, argv);
    namespace fs = std::filesystem;
    const fs::path sandbox = fs::temp_directory_path() / ("quarn-app-tests-" + std::to_string(::getpid()));
    fs::remove_all(sandbox);
    fs::create_directories(sandbox / "home");
    setenv("HOME", (sandbox / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (sandbox / "home" / ".local" / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (sandbox / "home" / ".config").c_str(), 1);
    // The system's settings folders too (autostart entries live there).
    setenv("XDG_CONFIG_DIRS", (sandbox / "xdg").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("XDG_RUNTIME_DIR", (sandbox / "run").c_str(), 1);
    fs::create_directories(sandbox / "run");
    fs::permissions(sandbox / "run", fs::perms::owner_all);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // UTC and the C.UTF-8 locale, whatever the desktop's: the texts compared
    // hold dates and the C library's messages (strerror), which follow TZ,
    // the locale and LANGUAGE. Set before QApplication, which applies them.
    setenv("TZ", "UTC", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    unsetenv("QUARN_VERBOSE");
    unsetenv("QUARN_TAB");
    unsetenv("QUARN_DAYS");
    unsetenv("QUARN_APPEARANCE");
    unsetenv("QUARN_DISK_SELECT");
    quarn::test::setSandbox(sandbox);
    quarn::Folders::setCurrent(quarn::Folders::fromEnvironment());

    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code error;
    fs::remove_all(sandbox, error);
    return result;
}
