/*
 * Tests LaunchdIndex, which keeps two tables. One holds launchd jobs read from property-list files
 * in three launch folders and looked up by label and by program; the other maps PIDs to labels,
 * parsed from the output of "launchctl list". The parser is tested on its own with sample outputs,
 * and the fixture then drives the index through a fake command runner and a counting plist reader.
 * refresh takes a time in nanoseconds and reloads each table only once its period has passed: 120
 * s for the plist table and 30 s for the list, with failed runs lengthening the list's wait.
 * Lookups read whatever tables the last refresh left.
 */
#include <gtest/gtest.h>

#include "attribution/AttributionFixtures.h"
#include <fmt/format.h>

#include "kit/attribution/LaunchdIndex.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// refresh takes times in nanoseconds; this is one second in those units.
constexpr uint64_t second = 1'000'000'000ull;

struct ListCase {
    const char* name;
    const char* output;
    LaunchdIndex::PidTable table;
};

class LaunchctlListParseTest : public testing::TestWithParam<ListCase> {};

TEST_P(LaunchctlListParseTest, ReadsRunningJobs) {
    EXPECT_EQ(LaunchdIndex::parseLaunchctlList(GetParam().output), GetParam().table);
}

// Only lines with at least three tab-separated fields whose first field is a positive decimal PID
// count, so the header row and idle "-" rows drop out. Fields are trimmed, fields after the third
// are ignored, a label that is blank after trimming is skipped, and a repeated PID takes the later
// label. 2147483648 is one past the largest 32-bit signed value and is refused, as are hex and
// trailing junk; "+5" reads as 5, while 0 and -5 are dropped.
INSTANTIATE_TEST_SUITE_P(
    Outputs, LaunchctlListParseTest,
    testing::Values(
        ListCase{"headerIdleRunning", "PID\tStatus\tLabel\n-\t0\tcom.example.idle\n812\t0\tcom.example.agent\n",
                 {{812, "com.example.agent"}}},
        ListCase{"twoFieldsSkipped", "812\tcom.example.agent\n", {}},
        ListCase{"blanksTrimmed", " 812 \t0\t com.example.agent \n", {{812, "com.example.agent"}}},
        ListCase{"extraFieldsKept", "90\t0\tcom.example.a\textra\n", {{90, "com.example.a"}}},
        ListCase{"emptyLinesDropped", "\n\n77\t-9\tcom.example.b\n\n", {{77, "com.example.b"}}},
        ListCase{"signedNumbers", "+5\t0\tplus\n-5\t0\tminus\n0\t0\tzero\n", {{5, "plus"}}},
        ListCase{"notANumber", "8x\t0\tjunk\n0x10\t0\thex\n2147483648\t0\ttoolarge\n", {}},
        ListCase{"emptyLabelSkipped", "12\t0\t  \n", {}},
        ListCase{"laterLineWins", "12\t0\tfirst\n12\t0\tsecond\n", {{12, "second"}}},
        ListCase{"empty", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

class LaunchdIndexTest : public testing::Test {
protected:
    void writeJob(const std::filesystem::path& file, const PlistValue& value,
                  test::PlistFormat format = test::PlistFormat::xml) {
        test::writePlist(file, value, format);
    }
    // Program and ProgramArguments are set only when given, so a case can leave out either one or
    // both.
    static PlistValue job(const std::string& label, std::optional<std::string> program,
                          std::optional<PlistValue::Array> arguments = std::nullopt) {
        PlistValue value = test::textDictionary({{"Label", label}});
        if (program) value.set("Program", PlistValue::string(*program));
        if (arguments) value.set("ProgramArguments", PlistValue::array(*arguments));
        return value;
    }
    void answerList(std::string output) {
        // The handler holds its own copy of output, so it stays valid after answerList returns.
        runner.setHandler([output](const CommandRequest&) { return FakeCommandRunner::exited(0, output); });
    }

    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    test::CountingPlistReader reader;
    FakeCommandRunner runner;
    // Declared last so that folders, reader and runner are initialized before it, since members
    // are built in declaration order.
    LaunchdIndex index{folders, reader, runner, "/fake/launchctl"};
};

// One refresh reads the user LaunchAgents folder and the shared LaunchAgents and LaunchDaemons
// folders, which give the domains user, global and system; the system-owned daemons folder is not
// read. Program wins over ProgramArguments. Otherwise the first argument is the program, but an
// empty array, or one holding a non-string element, gives no program even when its first element
// is a string.
TEST_F(LaunchdIndexTest, ReadsJobsOfTheThreeFolders) {
    const auto user = folders.userLaunchAgents();
    writeJob(user / "b.tool.plist", job("com.example.b", std::nullopt,
                                        PlistValue::Array{PlistValue::string("/usr/local/bin/tool"),
                                                          PlistValue::string("--serve")}));
    writeJob(user / "a.tool.plist", job("com.example.a", "/usr/local/bin/tool"), test::PlistFormat::binary);
    writeJob(user / "empty.plist", job("com.example.empty", std::nullopt, PlistValue::Array{}));
    writeJob(user / "mixed.plist", job("com.example.mixed", std::nullopt,
                                       PlistValue::Array{PlistValue::string("/bin/x"), PlistValue::integer(1)}));
    writeJob(user / "both.plist", job("com.example.both", "/bin/program",
                                      PlistValue::Array{PlistValue::string("/bin/argument")}));
    writeJob(user / "dup.plist", job("com.example.dup", "/bin/dup-user"));
    writeJob(user / "nolabel.plist", test::textDictionary({{"Program", "/bin/nolabel"}}));
    // Only files named .plist are read, so this job is never seen.
    writeJob(user / "notes.txt", job("com.example.txt", "/bin/txt"));
    // A truncated file is skipped without stopping the rest of the pass.
    test::writeFile(user / "broken.plist", "<plist><dict><key>Label");
    writeJob(folders.libraryLaunchAgents() / "g.plist", job("com.example.global", "/bin/global"));
    writeJob(folders.libraryLaunchDaemons() / "dup.plist", job("com.example.dup", "/bin/dup-system"));
    writeJob(folders.systemLaunchDaemons() / "os.plist", job("com.apple.os", "/bin/os"));

    index.refresh(5 * second);

    EXPECT_EQ(index.labels("/usr/local/bin/tool"), (std::vector<std::string>{"com.example.a", "com.example.b"}))
        << "listing order is name order";
    EXPECT_EQ(index.job("com.example.b")->program, "/usr/local/bin/tool");
    EXPECT_EQ(index.job("com.example.b")->plistPath, (user / "b.tool.plist").string());
    EXPECT_EQ(index.job("com.example.b")->domain, "user");
    // No launchctl answer was set in this test, so no PID is attached to the job.
    EXPECT_FALSE(index.job("com.example.b")->pid.has_value());
    EXPECT_EQ(index.job("com.example.empty")->program, std::nullopt);
    EXPECT_EQ(index.job("com.example.mixed")->program, std::nullopt);
    EXPECT_EQ(index.job("com.example.both")->program, "/bin/program");
    EXPECT_EQ(index.job("com.example.global")->domain, "global");
    EXPECT_EQ(index.job("com.example.dup")->domain, "system") << "a later folder wins";
    EXPECT_EQ(index.labels("/bin/dup-user"), std::vector<std::string>{"com.example.dup"})
        << "the program table keeps what was found";
    EXPECT_FALSE(index.job("com.apple.os").has_value()) << "/System folders are not read";
    EXPECT_FALSE(index.job("com.example.txt").has_value());
    EXPECT_TRUE(index.labels("/bin/nolabel").empty());
    EXPECT_TRUE(index.labels("").empty());

    // The test does not fix the order of allLabels, so the list is sorted before comparing;
    // com.example.dup appears once, and the jobs with no label or in notes.txt do not appear at
    // all.
    auto all = index.allLabels();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"com.example.a", "com.example.b", "com.example.both", "com.example.dup",
                                             "com.example.empty", "com.example.global", "com.example.mixed"}));
}

// A folder any program can fill costs one bounded pass: jobs with labels
// or programs of insane length are passed over, and past the pass's files
// nothing more is read.
TEST_F(LaunchdIndexTest, AReloadReadsBoundedListsAndKeepsSaneJobs) {
    const auto user = folders.userLaunchAgents();
    const std::string longLabel(maxLaunchdLabelBytes + 1, 'l');
    writeJob(user / "a-long-label.plist", job(longLabel, "/bin/long"));
    // "/" plus maxLaunchdProgramBytes letters is one byte over the program limit, just as the
    // label above is one byte over its limit; a label exactly at the limit is kept.
    writeJob(user / "a-long-program.plist", job("com.example.long", "/" + std::string(maxLaunchdProgramBytes, 'p')));
    writeJob(user / "a-sane.plist", job(std::string(maxLaunchdLabelBytes, 's'), "/bin/sane"));
    // Zero-padded names keep name order the same as number order, and each "b" name sorts after
    // the three "a-" files, so those three are read first.
    for (std::size_t i = 0; i < plist::maxPassFiles; ++i) {
        test::writeFile(user / fmt::format("b{:05}.plist", i), "not a list");
    }
    writeJob(folders.libraryLaunchDaemons() / "late.plist", job("com.example.late", "/bin/late"));

    index.refresh(5 * second);
    EXPECT_FALSE(index.job(longLabel));
    EXPECT_FALSE(index.job("com.example.long"));
    EXPECT_TRUE(index.job(std::string(maxLaunchdLabelBytes, 's')));
    EXPECT_FALSE(index.job("com.example.late")) << "past the pass's files";
    // Reads stop at exactly maxPassFiles: the three "a-" files plus all but three of the junk
    // files. The pass never reaches the shared LaunchDaemons folder, so late.plist is not read.
    EXPECT_EQ(reader.reads.load(), static_cast<int>(plist::maxPassFiles));
}

TEST_F(LaunchdIndexTest, RunsLaunchctlListWithATimeOutAndNoErrorStream) {
    answerList("812\t0\tcom.example.agent\n");
    index.refresh(5 * second);
    const auto requests = runner.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].program, "/fake/launchctl");
    EXPECT_EQ(requests[0].arguments, std::vector<std::string>{"list"});
    // The error stream is neither captured nor merged into the output, so only the listing is
    // parsed, and each run is limited to 4 s.
    EXPECT_EQ(requests[0].timeoutSeconds, 4.0);
    EXPECT_FALSE(requests[0].captureError);
    EXPECT_FALSE(requests[0].mergeOutput);
    EXPECT_EQ(index.label(812), "com.example.agent");
    EXPECT_FALSE(index.label(813).has_value());
}

TEST_F(LaunchdIndexTest, LoadsBothTablesOnFirstUseThenAtTheirPeriods) {
    writeJob(folders.userLaunchAgents() / "a.plist", job("com.example.a", "/bin/a"));
    answerList("812\t0\tcom.example.a\n");
    const uint64_t start = 3 * second;  // right after boot

    index.refresh(start);
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(runner.requests().size(), 1u);
    EXPECT_EQ(index.label(812), "com.example.a");

    struct Step {
        uint64_t at;
        int plistReads;
        size_t runs;
    };
    // A period counts as passed only once it is strictly exceeded. At start + 30 s the list is not
    // rerun, and one nanosecond later it is. The next run is then due after start + 60 s + 1 ns,
    // so that exact moment still waits, and start + 120 s gives the third run. The plist table,
    // read at start, reloads only at start + 120 s + 1 ns.
    for (const Step step : {Step{start + 30 * second, 1, 1}, Step{start + 30 * second + 1, 1, 2},
                            Step{start + 60 * second + 1, 1, 2}, Step{start + 120 * second, 1, 3},
                            Step{start + 120 * second + 1, 2, 3}}) {
        index.refresh(step.at);
        EXPECT_EQ(reader.reads, step.plistReads) << "at " << step.at;
        EXPECT_EQ(runner.requests().size(), step.runs) << "at " << step.at;
    }
}

TEST_F(LaunchdIndexTest, AFailedRunKeepsThePreviousTable) {
    uint64_t now = second;
    // Each call moves now past the longest backoff wait, so every refresh runs launchctl whatever
    // the earlier runs returned.
    const auto reloadWith = [&](CommandResult result) {
        runner.setHandler([result](const CommandRequest&) { return result; });
        // Past the longest wait, which failed runs in a row lengthen.
        now += LaunchdIndex::launchctlTTL * Backoff::maxFactor + second;
        index.refresh(now);
    };
    reloadWith(FakeCommandRunner::exited(0, "812\t0\tcom.example.agent\n"));
    ASSERT_EQ(index.label(812), "com.example.agent");

    // The output of a timed-out run is thrown away even though it parses, so PID 900 never
    // appears.
    reloadWith(FakeCommandRunner::timedOut("900\t0\tcom.example.partial\n"));
    EXPECT_EQ(index.label(812), "com.example.agent") << "timed out";
    EXPECT_FALSE(index.label(900).has_value());

    reloadWith(FakeCommandRunner::notStarted());
    EXPECT_EQ(index.label(812), "com.example.agent") << "not started";

    reloadWith(FakeCommandRunner::exited(0, "901\t0\tcom.example.\xff\n"));
    EXPECT_EQ(index.label(812), "com.example.agent") << "invalid UTF-8";

    reloadWith(FakeCommandRunner::exited(1, "77\t0\tcom.example.other\n"));
    EXPECT_EQ(index.label(77), "com.example.other") << "the exit status is not looked at";
    EXPECT_FALSE(index.label(812).has_value()) << "a successful run replaces the table";

    // A successful run with empty output empties the table; only failed runs keep the old one.
    reloadWith(FakeCommandRunner::exited(0, ""));
    EXPECT_FALSE(index.label(77).has_value());
}

TEST_F(LaunchdIndexTest, AMissingLaunchctlIsStartedLessAndLessOften) {
    runner.setHandler([](const CommandRequest&) { return FakeCommandRunner::notStarted(); });
    std::vector<uint64_t> starts;
    // Polling every 2 s puts each start on the first even second past its wait, so each gap is the
    // wait plus 2 s: 32 = 30 + 2, then 94 = 32 + 62.
    for (uint64_t t = 0; t <= 3600; t += 2) {
        const auto before = runner.requests().size();
        index.refresh(second + t * second);
        if (runner.requests().size() != before) starts.push_back(t);
    }
    // Waits of 30, 60, 120, 240 and then 480 s (16 periods) after each failed start.
    EXPECT_EQ(starts, (std::vector<uint64_t>{0, 32, 94, 216, 458, 940, 1422, 1904, 2386, 2868, 3350}));

    // An answer brings the 30 s period back.
    answerList("812\t0\tcom.example.agent\n");
    // 3900 is past 3350 + 480, so this refresh runs launchctl and gets the answer.
    index.refresh(second + 3900 * second);
    EXPECT_EQ(index.label(812), "com.example.agent");
    const auto afterAnswer = runner.requests().size();
    // 31 s later exceeds a single 30 s period, so one more run shows that the wait has dropped
    // back to one period.
    index.refresh(second + 3931 * second);
    EXPECT_EQ(runner.requests().size(), afterAnswer + 1);
}

TEST_F(LaunchdIndexTest, ARemovedPlistDisappearsAtTheNextReload) {
    const auto file = folders.userLaunchAgents() / "a.plist";
    writeJob(file, job("com.example.a", "/bin/a"));
    index.refresh(second);
    ASSERT_TRUE(index.job("com.example.a").has_value());
    std::filesystem::remove(file);
    index.refresh(100 * second);
    EXPECT_TRUE(index.job("com.example.a").has_value()) << "still fresh";
    // The plist table lasts 120 s. At 100 s, 99 s after the read, the removed job is still listed;
    // at 122 s, 121 s after, the reload drops it from both the label and the program tables.
    index.refresh(122 * second);
    EXPECT_FALSE(index.job("com.example.a").has_value());
    EXPECT_TRUE(index.labels("/bin/a").empty());
}

TEST(LaunchdIndexToolTest, RunsTheLaunchctlProgramWithTheListArgument) {
    test::TempDir tmp;
    const auto tool = tmp / "launchctl";
    const auto arguments = tmp / "arguments";
    test::writeFile(tmp / "scenario", "PID\tStatus\tLabel\n-\t0\tcom.example.idle\n812\t0\tcom.example.agent\n");
    // The script records each argument on its own line, writes noise to the error stream and
    // prints the sample listing. This runs the real runner end to end: exactly one argument,
    // "list", is passed, and the error line does not stop 812 from being read.
    test::writeScript(tool, "printf '%s\\n' \"$@\" >> '" + arguments.string() + "'\n" +
                                "echo 'launchctl: noise' >&2\n"
                                "cat '" + (tmp / "scenario").string() + "'\n");
    LaunchdIndex index(Folders::under(tmp.path()), PlistReader::system(), CommandRunner::system(), tool.string());
    index.refresh(second);
    EXPECT_EQ(test::readFile(arguments), "list\n");
    EXPECT_EQ(index.label(812), "com.example.agent");
    // The idle "-" row gives no PID, so nothing maps to 0.
    EXPECT_FALSE(index.label(0).has_value());
}

TEST(LaunchdIndexToolTest, AMissingProgramLeavesTheTableEmpty) {
    test::TempDir tmp;
    // A program that cannot be started gives no listing at all rather than an empty one, and the
    // index then has no labels.
    EXPECT_FALSE(LaunchdIndex::runLaunchctlList(CommandRunner::system(), (tmp / "launchctl").string()).has_value());
    LaunchdIndex index(Folders::under(tmp.path()), PlistReader::system(), CommandRunner::system(),
                       (tmp / "launchctl").string());
    index.refresh(second);
    EXPECT_FALSE(index.label(1).has_value());
    EXPECT_TRUE(index.allLabels().empty());
}

}  // namespace
}  // namespace quarn
