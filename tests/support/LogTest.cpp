#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = Folders::current();
        Folders::setCurrent(Folders::under(dir.path()));
        wasVerbose_ = Log::isVerbose();
    }
    void TearDown() override {
        Log::flush();
        Log::setVerbose(wasVerbose_);
        Folders::setCurrent(saved_);
    }
    std::string logText() {
        Log::flush();
        return test::readFile(Paths::agentLogURL());
    }

    test::TempDir dir;
    Folders saved_;
    bool wasVerbose_ = false;
};

TEST_F(LogTest, LineFormat) {
    Log::info("Collector stopped");
    const std::regex line(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z \[INFO\] Collector stopped\n)");
    EXPECT_TRUE(std::regex_match(logText(), line)) << logText();
    EXPECT_EQ(Log::stamp(1714555812), "2024-05-01T09:30:12Z");
    EXPECT_EQ(Log::stamp(0), "1970-01-01T00:00:00Z");
}

TEST_F(LogTest, DebugLinesOnlyWhenVerbose) {
    Log::setVerbose(false);
    Log::debug("hidden");
    Log::setVerbose(true);
    Log::debug("shown");
    const auto text = logText();
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("[DEBUG] shown\n"), std::string::npos);
}

TEST_F(LogTest, OnlyTheTextOneTurnsVerboseOn) {
    const char* saved = std::getenv("QUARN_VERBOSE");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (auto [value, expected] : std::vector<std::pair<const char*, bool>>{
             {"1", true}, {"0", false}, {"yes", false}, {"true", false}, {"", false}, {" 1", false}}) {
        setenv("QUARN_VERBOSE", value, 1);
        EXPECT_EQ(Log::verboseFromEnvironment(), expected) << "'" << value << "'";
    }
    unsetenv("QUARN_VERBOSE");
    EXPECT_FALSE(Log::verboseFromEnvironment());
    if (previous) setenv("QUARN_VERBOSE", previous->c_str(), 1);
}

TEST_F(LogTest, AppendsToWhatIsThereAndRecreatesWhatWasDeleted) {
    test::writeFile(Paths::agentLogURL(), "earlier line\n");
    Log::info("one");
    EXPECT_TRUE(logText().starts_with("earlier line\n"));

    fsys::remove_all(Paths::logDirectory());
    Log::info("two");
    const auto text = logText();
    EXPECT_EQ(text.find("one"), std::string::npos);
    EXPECT_NE(text.find("[INFO] two\n"), std::string::npos);
}

TEST_F(LogTest, LinesKeepTheirOrderAndNeverInterleave) {
    for (int i = 0; i < 200; ++i) Log::info("line " + std::to_string(i));
    const auto text = logText();
    size_t at = 0;
    for (int i = 0; i < 200; ++i) {
        const auto next = text.find("[INFO] line " + std::to_string(i) + "\n", at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
    }
}

TEST_F(LogTest, ErrorsAlsoGoToStandardError) {
    testing::internal::CaptureStderr();
    Log::error("Collector failed to start: disk full");
    const auto stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText, "[quarn] Collector failed to start: disk full\n");
    EXPECT_NE(logText().find("[ERROR] Collector failed to start: disk full\n"), std::string::npos);
}

// A logged value (a database path from the command line, a program's
// output) holding a line break would otherwise forge a line of its own.
TEST_F(LogTest, ControlCharactersInMessagesAreEscaped) {
    struct Case {
        std::string message;
        std::string written;
    };
    const Case cases[] = {
        {"db=/tmp/x\n2024-05-01T09:30:12Z [ERROR] forged", "db=/tmp/x\\n2024-05-01T09:30:12Z [ERROR] forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0bell\a esc\x1b[31m del\x7f", 23), "nul\\x00bell\\x07 esc\\x1b[31m del\\x7f"},
        {"next line \xC2\x85 and separators \xE2\x80\xA8\xE2\x80\xA9",
         "next line \\u0085 and separators \\u2028\\u2029"},
        {"turned \xE2\x80\xAE" "around\xE2\x81\xA6 isolated", "turned \\u202earound\\u2066 isolated"},
        {"ordinary text, \xC3\xA9t\xC3\xA9 and \xE2\x80\x94 stay", "ordinary text, \xC3\xA9t\xC3\xA9 and \xE2\x80\x94 stay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::escaped(c.message), c.written) << c.written;
        Log::info(c.message);
    }
    testing::internal::CaptureStderr();
    Log::error(cases[0].message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[quarn] " + cases[0].written + "\n");

    const auto lines = test::logMessages(logText());
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i], "[INFO] " + cases[i].written);
    EXPECT_EQ(lines.back(), "[ERROR] " + cases[0].written);
}

TEST_F(LogTest, UnwritableLogLosesTheLineAndNothingElse) {
    test::writeFile(Paths::supportDirectory() / "Logs", "a file where the folder should be");
    Log::info("lost");
    Log::flush();
    EXPECT_EQ(test::readFile(Paths::supportDirectory() / "Logs"), "a file where the folder should be");
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The agent's signal thread may log while the process ends and static
// objects are destroyed (a stop signal that comes late). What a log line
// needs (the clock, the folders, the writer) outlives that, so the line is
// written or lost but the exit stays clean. Run in a child process that
// exits while a thread logs without pause.
TEST(LogExitTest, LoggingWhileTheProcessExitsIsHarmless) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const Folders folders = Folders::under(dir.path());
    EXPECT_EXIT(
        {
            Folders::setCurrent(folders);
            Log::info("started");
            Log::flush();
            std::thread([] {
                // Paced like signals that keep coming, so the writer keeps up
                // and the exit's wait for the queue ends.
                for (;;) {
                    Log::info("Received signal 15, shutting down");
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Standard error may be a pipe that nobody reads. The copy of an error
// line is dropped then, and the caller (the collector's tick) goes on; the
// file still gets the line. Run in a child process whose standard error is
// such a full pipe; a wait there would end it by the alarm.
TEST(LogStandardErrorTest, AFullPipeNobodyReadsNeverHoldsUpTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const Folders folders = Folders::under(dir.path());
    EXPECT_EXIT(
        {
            Folders::setCurrent(folders);
            int ends[2];
            if (::pipe(ends) != 0 || ::dup2(ends[1], STDERR_FILENO) < 0) std::_Exit(3);
            // Filled through a description of its own, so standard error's
            // own description keeps waiting on a full pipe.
            const std::string self = "/proc/self/fd/" + std::to_string(ends[1]);
            const int filler = ::open(self.c_str(), O_WRONLY | O_NONBLOCK);
            if (filler < 0) std::_Exit(4);
            const std::string block(4096, 'x');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            ::alarm(20);
            for (int i = 0; i < 3; ++i) Log::error("Sampling failed: disk full");
            Log::flush();
            const std::string text = test::readFile(Paths::agentLogURL());
            std::_Exit(text.find("[ERROR] Sampling failed: disk full") != std::string::npos ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarn
