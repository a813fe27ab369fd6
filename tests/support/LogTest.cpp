#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarn
