// uploadPending: which stored files are sent, which are deleted, and when.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include <nlohmann/json.hpp>

#include "app/model/CrashReporter.h"
#include "kit/telemetry/TelemetryClient.h"
#include "platform/fakes/MemoryUserDefaults.h"
#include "platform/fakes/RecordingHttpTransport.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Jobs wait here until the test runs them.
struct ManualSpawn {
    // Jobs handed over by uploadPending, in the order they arrived.
    std::deque<std::function<void()>> jobs;
    // The returned Spawn captures `this`, so this object must outlive every upload that uses it.
    CrashReporter::Spawn spawn() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll() {
        // The queue is checked again after each job, so jobs queued by a running job also run, in
        // FIFO order.
        while (!jobs.empty()) {
            // The job is moved out and popped before it runs, so a job that queues another cannot
            // invalidate itself.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

struct Upload : testing::Test {
    test::TempDir folder;
    fs::path dir = folder / "Crashes";
    MemoryUserDefaults defaults;
    RecordingHttpTransport transport;
    TelemetryClient telemetry{defaults, &transport, {"https://crash.test/api/v1", "1.0.0", "Linux 6.1", "x86_64", "en"}};
    // The reporter gets "Crashes" under the temporary folder, which no step here creates; the
    // missing-folder test relies on that.
    CrashReporter reporter{dir};
    ManualSpawn jobs;

    void upload() {
        reporter.uploadPending(telemetry, jobs.spawn());
        jobs.runAll();
    }
    std::set<std::string> remaining() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        return names;
    }
    // The crash reports sent, by their "signal" and "message".
    std::multiset<std::string> sent() const {
        std::multiset<std::string> reports;
        for (const auto& request : transport.requests()) {
            EXPECT_EQ(request.url, "https://crash.test/api/v1/crash");
            const Json body = Json::parse(request.body);
            // Each report becomes "signal|message", for example "signal 11|" for an empty message.
            reports.insert(body["signal"].get<std::string>() + "|" + body["message"].get<std::string>());
        }
        return reports;
    }
};

struct SwitchCase {
    const char* name;
    bool telemetry;
    bool crashReports;
    // The expected outcome: whether the report is sent and its file deleted.
    bool uploads;
};

class UploadSwitches : public Upload, public testing::WithParamInterface<SwitchCase> {};

TEST_P(UploadSwitches, SendsAndDeletesOnlyWithBothSwitchesOn) {
    const SwitchCase& c = GetParam();
    telemetry.setTelemetryEnabled(c.telemetry);
    telemetry.setCrashReportsEnabled(c.crashReports);
    reporter.write("signal 11", "", "frame");

    // Called directly instead of through upload(), so the state before any job runs can be
    // checked.
    reporter.uploadPending(telemetry, jobs.spawn());
    EXPECT_TRUE(transport.requests().empty());  // nothing is sent before the jobs run
    // A job is queued only in the cases where an upload is expected.
    EXPECT_EQ(jobs.jobs.empty(), !c.uploads);
    jobs.runAll();

    EXPECT_EQ(sent().size(), c.uploads ? 1u : 0u);
    EXPECT_EQ(remaining().size(), c.uploads ? 0u : 1u);
}

// Only BothOn uploads; turning either setting off keeps the file and sends nothing.
INSTANTIATE_TEST_SUITE_P(Cases, UploadSwitches,
                         testing::Values(SwitchCase{"BothOn", true, true, true},
                                         SwitchCase{"InstallCountsOff", false, true, false},
                                         SwitchCase{"CrashReportsOff", true, false, false},
                                         SwitchCase{"BothOff", false, false, false}),
                         [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// A file kept back earlier is not lost: a later call with both settings on sends and deletes it.
TEST_F(Upload, FileKeptWhileASwitchWasOffIsSentAtTheFirstStartWithBothOn) {
    telemetry.setCrashReportsEnabled(false);
    reporter.write("exception", "std::bad_alloc: std::bad_alloc", "frame");
    upload();
    ASSERT_EQ(remaining().size(), 1u);

    telemetry.setCrashReportsEnabled(true);
    upload();
    EXPECT_EQ(sent(), (std::multiset<std::string>{"exception|std::bad_alloc: std::bad_alloc"}));
    EXPECT_TRUE(remaining().empty());
}

// Only files ending in lowercase ".json" are handled, hidden ones included. Non-string "signal"
// and "message" are sent as "unknown" and "". Cut-short text and a non-object are deleted without
// being sent. Other names, including ".part" and ".JSON", are left alone.
TEST_F(Upload, EachFileByWhatItHolds) {
    test::writeFile(dir / "crash-1-AAAAAAAA.json", R"({"signal": "signal 11", "message": "", "stack": "a\nb", "at": 1})");
    test::writeFile(dir / "crash-2-BBBBBBBB.json", R"({"signal": 6, "message": ["x"], "at": 2})");
    test::writeFile(dir / ".hidden.json", R"({"signal": "exception", "message": "int: "})");
    test::writeFile(dir / "crash-3-CCCCCCCC.json", "{\"signal\": \"signal 6\", ");  // cut short
    test::writeFile(dir / "crash-4-DDDDDDDD.json", "[1, 2]");                       // not an object
    test::writeFile(dir / "notes.txt", "{}");
    test::writeFile(dir / ".crash-5-EEEEEEEE.json.part", "{}");
    test::writeFile(dir / "crash-6-FFFFFFFF.JSON", "{}");

    upload();

    EXPECT_EQ(sent(), (std::multiset<std::string>{"signal 11|", "unknown|", "exception|int: "}));
    EXPECT_EQ(remaining(), (std::set<std::string>{"notes.txt", ".crash-5-EEEEEEEE.json.part", "crash-6-FFFFFFFF.JSON"}));
}

TEST_F(Upload, CallerThatRunsJobsInlineSendsEveryFile) {
    // A caller already off the GUI thread may run the jobs where it stands;
    // files are then deleted while the folder is still being listed.
    for (int i = 0; i < 20; ++i) reporter.write("signal " + std::to_string(i), "", "frame");
    // Runs each job at once, so files are deleted while the folder listing is still in progress;
    // all 20 must still be sent.
    reporter.uploadPending(telemetry, [](std::function<void()> job) { job(); });
    EXPECT_EQ(sent().size(), 20u);
    EXPECT_TRUE(remaining().empty());
}

TEST_F(Upload, ReportThatDoesNotArriveIsDeletedAllTheSame) {
    // A reply that the test names as timed out; the file must still be deleted after the one
    // attempt.
    transport.reply = {false, 0, true, "timed out"};
    reporter.write("signal 11", "", "frame");
    upload();
    EXPECT_EQ(transport.requests().size(), 1u);
    EXPECT_TRUE(remaining().empty());
}

TEST_F(Upload, LongStackIsCutInTheFileAndAgainWhenSent) {
    reporter.write("signal 11", "", std::string(TelemetryClient::stackLimit + 10, 'x'));
    upload();
    ASSERT_EQ(transport.requests().size(), 1u);
    // The sent stack is 200000 bytes, although the written stack was 10 bytes over
    // TelemetryClient::stackLimit.
    EXPECT_EQ(Json::parse(transport.requests()[0].body)["stack"].get<std::string>().size(), 200000u);
}

TEST_F(Upload, MissingFolderIsNothingToDo) {
    EXPECT_NO_THROW(upload());
    EXPECT_TRUE(transport.requests().empty());
    // Uploading with no folder does not create one.
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace quarn
