// Every test program runs inside a sandbox: HOME and the XDG folders point
// into a temporary folder, so no test reads or writes the real home.
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "testlib/TestSupport.h"

namespace quarn::test {
void setSandbox(const std::filesystem::path& path);
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path sandbox = fs::temp_directory_path() / ("quarn-tests-" + std::to_string(::getpid()));
    fs::remove_all(sandbox);
    fs::create_directories(sandbox / "home");
    setenv("HOME", (sandbox / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (sandbox / "home" / ".local" / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (sandbox / "home" / ".config").c_str(), 1);
    // The system's settings folders too (autostart entries live there).
    setenv("XDG_CONFIG_DIRS", (sandbox / "xdg").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("QUARN_VERBOSE");
    quarn::test::setSandbox(sandbox);
    quarn::Folders::setCurrent(quarn::Folders::fromEnvironment());

    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code error;
    fs::remove_all(sandbox, error);
    return result;
}
