// Crash capture in real crashing processes. The test program starts itself
// again with QUARN_CRASH_CHILD set; that copy installs the handlers, crashes
// the way it is told to before the test framework starts, and must die of
// the crash's own signal leaving exactly one report.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/model/CrashReporter.h"
#include "testlib/TestSupport.h"

extern char** environ;

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* modeVariable = "QUARN_CRASH_CHILD";
constexpr const char* folderVariable = "QUARN_CRASH_DIR";

// Keeps the recursion from being turned into a loop.
volatile int recursionGuard = -1;

int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == recursionGuard) return frame[0];
    return recurse(depth + 1) + frame[depth % 2];
}

[[noreturn]] void crashAs(const std::string& mode) {
    if (mode == "null-write") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (mode == "uncaught-exception") {
        throw std::runtime_error("disk \"A\" gone");
    } else if (mode == "thrown-int-on-worker") {
        std::thread worker([] {
            CrashReporter::prepareThread();
            throw 42;
        });
        worker.join();
    } else if (mode == "worker-stack-overflow") {
        std::thread worker([] {
            CrashReporter::prepareThread();
            recurse(0);
        });
        worker.join();
    } else if (mode == "terminate") {
        std::terminate();
    }
    std::_Exit(3);  // an unknown mode, or a crash that did not happen
}

// Runs before main() in the child copy, so neither the test framework nor
// Qt is involved in the crash.
const bool childCrashed = [] {
    const char* mode = std::getenv(modeVariable);
    const char* folder = std::getenv(folderVariable);
    if (mode == nullptr || folder == nullptr) return false;
    ::prctl(PR_SET_DUMPABLE, 0);  // no core files
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    static CrashReporter reporter{fs::path(folder)};
    reporter.install();
    reporter.install();  // a second call changes nothing
    crashAs(mode);
}();

struct ChildEnd {
    int status = 0;    // as waitpid gives it
    std::string log;   // what the child printed
};

ChildEnd runChild(const std::string& mode, const fs::path& crashes, const fs::path& log) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(modeVariable) + "=" + mode);
    environment.push_back(std::string(folderVariable) + "=" + crashes.native());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildEnd end;
    if (error != 0) {
        ADD_FAILURE() << "cannot start the crashing copy: " << std::strerror(error);
        return end;
    }
    while (::waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
    }
    end.log = test::readFile(log);
    return end;
}

struct CaptureCase {
    const char* mode;
    int diesOf;           // the signal that ends the child
    const char* signal;   // the report's "signal"
    const char* message;  // the report's "message"
};

class CrashCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(CrashCapture, ChildDiesOfItsSignalLeavingOneReport) {
    const CaptureCase& c = GetParam();
    test::TempDir folder;
    const fs::path crashes = folder / "Crashes";
    const auto before = static_cast<int64_t>(::time(nullptr));
    const ChildEnd end = runChild(c.mode, crashes, folder / "child.log");
    const auto after = static_cast<int64_t>(::time(nullptr));

    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status << "; the child said:\n" << end.log;
    EXPECT_EQ(WTERMSIG(end.status), c.diesOf) << end.log;

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(crashes)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << "exactly one file, no temporary left";
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(crash-\d+-[0-9A-F]{8}\.json)"))) << name;

    const Json report = Json::parse(test::readFile(files[0]), nullptr, false);
    ASSERT_TRUE(report.is_object()) << test::readFile(files[0]);
    EXPECT_EQ(report.size(), 4u);
    EXPECT_EQ(report["signal"], c.signal);
    EXPECT_EQ(report["message"], c.message);
    ASSERT_TRUE(report["stack"].is_string());
    const std::string stack = report["stack"];
    EXPECT_GE(std::count(stack.begin(), stack.end(), '\n'), 3) << stack;
    EXPECT_NE(stack.back(), '\n');
    ASSERT_TRUE(report["at"].is_number_integer());
    EXPECT_GE(report["at"].get<int64_t>(), before);
    EXPECT_LE(report["at"].get<int64_t>(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashCapture,
    testing::Values(CaptureCase{"null-write", SIGSEGV, "signal 11", ""},
                    // The runtime's abort after the exception report writes no second file.
                    CaptureCase{"uncaught-exception", SIGABRT, "exception", "std::runtime_error: disk \"A\" gone"},
                    CaptureCase{"thrown-int-on-worker", SIGABRT, "exception", "int: "},
                    CaptureCase{"worker-stack-overflow", SIGSEGV, "signal 11", ""},
                    CaptureCase{"terminate", SIGABRT, "signal 6", ""}),
    [](const testing::TestParamInfo<CaptureCase>& info) {
        std::string name = info.param.mode;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace quarn
