// The programs the app starts get the environment it was started with: a
// variable it set for its own libraries alone (the session-bus address that
// names none) stays with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ChildEnvironment.h"
#include "platform/CommandRunner.h"
#include "platform/DesktopOpener.h"
#include "platform/SessionBus.h"
#include "platform/linux/DetachedStart.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::ScopedVariable;
using test::TempDir;

// A program's whole environment once it has written it to `file`, one
// "NAME=value" a line and a last line "end".
std::string writtenEnvironment(const std::filesystem::path& file) {
    for (int i = 0; i < 1000; ++i) {
        const std::string text = test::readFile(file);
        if (text.ends_with("end\n")) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The value of `name` in an environment written one variable a line;
// absent when it is not there.
std::optional<std::string> valueIn(const std::string& environment, const std::string& name) {
    const std::string prefix = name + "=";
    size_t at = 0;
    while (at < environment.size()) {
        const size_t end = std::min(environment.find('\n', at), environment.size());
        const std::string_view line(environment.data() + at, end - at);
        if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
        at = end + 1;
    }
    return std::nullopt;
}

// What a started program writes: its environment, the folder it runs in
// as QUARN_WORKING_FOLDER, and "end".
constexpr const char* report = "env; echo \"QUARN_WORKING_FOLDER=$(pwd -P)\"; echo end";

// The three ways the app starts programs, each asked for the environment it
// hands over.
struct Starter {
    const char* name;
    std::function<std::string(const TempDir&)> environment;
    bool runsInRoot;  // in "/", else in this process's working folder
};

std::vector<Starter> starters() {
    return {
        {"a run (systemctl, docker, ps)",
         [](const TempDir&) {
             CommandRequest request;
             request.program = "/bin/sh";
             request.arguments = {"-c", report};
             return CommandRunner::system().run(request).output;
         },
         false},
        {"a program of its own (the collector)",
         [](const TempDir& dir) {
             test::writeScript(dir / "report", std::string(report) + "\n");
             const auto output = dir / "detached.log";
             const DetachedStart started = startDetached({(dir / "report").string()}, {{"QUARN_ADDED", "1"}}, output);
             if (!started.started) return std::string("not started: ") + started.error;
             const std::string environment = writtenEnvironment(output);
             // What the caller adds comes on top.
             return valueIn(environment, "QUARN_ADDED") == "1" ? environment : "QUARN_ADDED missing";
         },
         true},
        {"the desktop's opener (xdg-open)",
         [](const TempDir& dir) {
             test::writeScript(dir / "bin" / "xdg-open", "{ " + std::string(report) + "; } > \"$1\"\n");
             const auto output = dir / "opened.log";
             if (!desktop_opener::open(output.string(), (dir / "bin").string())) return std::string("not started");
             return writtenEnvironment(output);
         },
         false},
    };
}

// This process in another working folder while it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(before_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before_;
};

TEST(ChildEnvironmentTest, ProgramsStartedGetTheEnvironmentThisProcessWasStartedWith) {
    struct Case {
        const char* what;
        const char* before;                    // null: unset
        std::optional<std::string> expected;   // what children see
    };
    const Case cases[] = {
        {"unset at start", nullptr, std::nullopt},
        {"empty at start", "", ""},
        {"set at start", "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
    };
    for (const auto& starter : starters()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(starter.name) + ", " + c.what);
            TempDir dir;
            ScopedVariable variable("QUARN_OWN_SETTING", c.before);
            child_environment::setForThisProcessOnly("QUARN_OWN_SETTING", "disabled:");
            ASSERT_STREQ(std::getenv("QUARN_OWN_SETTING"), "disabled:") << "this process's own";
            const std::string environment = starter.environment(dir);
            ASSERT_TRUE(environment.ends_with("end\n")) << environment;
            EXPECT_EQ(valueIn(environment, "QUARN_OWN_SETTING"), c.expected);
            EXPECT_EQ(valueIn(environment, "HOME"), std::string(std::getenv("HOME"))) << "the rest as it is";
        }
        // Set again to something else since, by whoever: that is meant for children too.
        TempDir dir;
        ScopedVariable variable("QUARN_OWN_SETTING", nullptr);
        child_environment::setForThisProcessOnly("QUARN_OWN_SETTING", "disabled:");
        ::setenv("QUARN_OWN_SETTING", "chosen", 1);
        EXPECT_EQ(valueIn(starter.environment(dir), "QUARN_OWN_SETTING"), "chosen") << starter.name;
    }
}

// What the app starts for the user (a run, the desktop's opener and the
// program it opens) runs in the app's working folder, as from any other
// program; the collector, which outlives the app, runs in "/", so that it
// never keeps a file system busy.
TEST(ChildEnvironmentTest, ProgramsStartedRunInTheFolderEachIsMeantFor) {
    TempDir appFolder;
    const std::filesystem::path folder = std::filesystem::canonical(appFolder.path());
    const WorkingFolder inAppFolder(folder);
    for (const auto& starter : starters()) {
        TempDir dir;
        const std::string environment = starter.environment(dir);
        ASSERT_TRUE(environment.ends_with("end\n")) << starter.name << ": " << environment;
        EXPECT_EQ(valueIn(environment, "QUARN_WORKING_FOLDER"), starter.runsInRoot ? "/" : folder.string())
            << starter.name;
    }
}

// Without a bus to find, the app points its own session-bus address at none;
// what it starts finds the bus (or none) as it would have without the app.
TEST(ChildEnvironmentTest, ANoBusAddressStaysWithTheApp) {
    TempDir dir;
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    ASSERT_FALSE(session_bus::keepFromStartingOne());
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), session_bus::noBusAddress);
    for (const auto& starter : starters()) {
        TempDir scratch;
        const std::string environment = starter.environment(scratch);
        ASSERT_TRUE(environment.ends_with("end\n")) << starter.name << ": " << environment;
        EXPECT_EQ(valueIn(environment, "DBUS_SESSION_BUS_ADDRESS"), std::nullopt) << starter.name;
        EXPECT_EQ(valueIn(environment, "XDG_RUNTIME_DIR"), dir.path().string()) << starter.name;
    }
}

}  // namespace
}  // namespace quarn
