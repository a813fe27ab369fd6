#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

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
