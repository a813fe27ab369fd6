/*
 * Checks DockerScanner's three parsers and its scan. parseSize turns the tool's size texts into
 * bytes, parseContainers reads `docker stats` JSON lines into containers ordered by memory, and
 * parseDisk fills a DockerSummary's image, build cache and volume figures from `system df` lines.
 * scan picks the first executable candidate, may ask an engine check first, then runs both
 * commands through a CommandRunner and reports availability and an error text. Shell scripts
 * posing as docker drive the system runner for real time-outs and output sizes, while
 * FakeCommandRunner records each request.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "kit/inspect/DockerScanner.h"
#include "kit/text/L10n.h"
#include "platform/CommandRunner.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;
// These texts are compared with scan errors, which match only because DockerScanTest sets the
// language to English before each test.
const std::string notFound = "Docker CLI not found";
const std::string notRunning = "Docker is not running, or this user cannot reach its engine";

class DockerScanTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST(DockerParseSizeTest, ReadsSizesAsTheToolPrintsThem) {
    struct Case {
        const char* name;
        std::string text;
        int64_t bytes;
    };
    // Units ending in a plain B are powers of 1000 in either letter case, and 'iB' units are
    // powers of 1024; anything else, PB or a bare number included, reads 0. The first readable
    // number-and-unit wins, so '1.2.3MB' reads from '2.3MB' as 2,300,000, and an overflowing
    // result is held at the int64 maximum.
    const Case cases[] = {
        {"binary unit without blank", "512MiB", 512 * MiB},
        {"unit in lower case", "1.5kB", 1500},
        {"blank before unit", "12.3 MB", 12'300'000},
        {"zero bytes", "0B", 0},
        {"gibibytes", "2GiB", 2 * GiB},
        {"tebibytes", "1TiB", 1024 * GiB},
        {"blanks and tabs trimmed", " \t7.5 GB\t ", 7'500'000'000},
        {"petabytes are not read", "3PB", 0},
        {"bare iB is not a unit", "4iB", 0},
        {"no digits", "unknown", 0},
        {"empty", "", 0},
        {"digits without a unit", "1024", 0},
        {"first size in the text wins", "used 2kB of 5MB", 2000},
        {"a failed start does not hide a later size", "12abc 3KB", 3000},
        {"a number with two points is read from its second part", "1.2.3MB", 2'300'000},
        {"too large for 64 bits", "99999999999999TiB", std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerScanner::parseSize(c.text), c.bytes) << c.name;
    }
}

TEST(DockerParseTest, ContainersTakeNamesIdsMemoryAndCpu) {
    // The expected list runs from most memory to least: 1536 MiB, 512 MiB twice, 12,300,000 bytes,
    // then 0.
    const auto containers = DockerScanner::parseContainers(test::fixture("inspect/docker/stats.jsonl"));
    const std::vector<DockerContainer> expected = {
        {"9b3de0c1aa02", "builder", 1536 * MiB, 12.75},
        {"4f1c2a9e77d1", "postgres", 512 * MiB, 0.5},
        // Equal memory keeps the tool's order.
        {"c0ffee000001", "redis", 512 * MiB, 3},
        // No name and no ID: both "unknown"; no CPUPerc reads 0.
        {"77aa00bb11cc", "unknown", 12'300'000, 0},
        // No ID: the name stands in; "--" is no number.
        {"stopping", "stopping", 0, 0},
    };
    ASSERT_EQ(containers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(containers[i], expected[i]) << i;

    DockerSummary summary;
    summary.containers = containers;
    // The summed memory is 1536 + 512 + 512 = 2560 MiB plus 12,300,000 bytes; the last container
    // adds 0.
    EXPECT_EQ(summary.containerMemory(), 2560 * MiB + 12'300'000);
    // Putting all five in an unordered_set needs a std::hash for DockerContainer, and a size of 5
    // shows that no two of them compare equal.
    EXPECT_EQ(std::unordered_set<DockerContainer>(containers.begin(), containers.end()).size(), 5u);
}

TEST(DockerParseTest, LinesThatAreNotObjectsAreSkipped) {
    const auto containers = DockerScanner::parseContainers(test::fixture("inspect/docker/stats-malformed.jsonl"));
    ASSERT_EQ(containers.size(), 2u);
    EXPECT_EQ(containers[0].name, "web");
    EXPECT_EQ(containers[1].name, "cron");
    EXPECT_EQ(containers[1].memory, 10 * MiB);  // a usage without a limit is read whole
}

TEST(DockerParseTest, DiskFiguresByTypeLaterLinesWin) {
    DockerSummary summary;
    // Only image, build cache and volume lines set a figure; where a type appears twice, the later
    // line's value is kept.
    DockerScanner::parseDisk(test::fixture("inspect/docker/system-df.jsonl"), summary);
    EXPECT_EQ(summary.imagesBytes, 3'000'000'000);
    EXPECT_EQ(summary.buildCacheBytes, 512'500'000);
    EXPECT_EQ(summary.volumesBytes, 2'500'000'000);

    DockerSummary none;
    // A Containers line sets none of the three figures and a line that is not JSON is ignored, so
    // all three stay unset.
    DockerScanner::parseDisk("{\"Type\":\"Containers\",\"Size\":\"1GB\"}\nnot json\n", none);
    EXPECT_FALSE(none.imagesBytes || none.buildCacheBytes || none.volumesBytes);
}

// A fake docker that checks its arguments and answers each of the two
// commands with a shell snippet.
std::filesystem::path writeFakeDocker(const std::filesystem::path& file, const std::string& stats,
                                      const std::string& df) {
    // The script compares all its arguments, joined by blanks, with the two exact command lines.
    // Anything else is reported on stderr with exit 64, so a changed command line fails the case
    // instead of reading a fixture.
    test::writeScript(file, "if [ \"$*\" = 'stats --no-stream --format {{json .}}' ]; then\n" + stats +
                                "\nelif [ \"$*\" = 'system df --format {{json .}}' ]; then\n" + df +
                                "\nelse\n  echo \"unexpected: $*\" >&2; exit 64\nfi\n");
    return file;
}

std::string cat(const std::string& fixtureName) { return "cat '" + test::fixturePath(fixtureName).string() + "'"; }
// Stands for a tool that cannot reach its engine: a message on stderr and exit status 1.
const std::string daemonDown = "echo 'Cannot connect to the Docker daemon' >&2; exit 1";

TEST_F(DockerScanTest, ScenariosThroughTheRealRunner) {
    struct Case {
        const char* name;
        std::string stats;
        std::string df;
        bool available;
        size_t containers;
        bool disk;
        std::optional<std::string> error;
    };
    const std::string stats = cat("inspect/docker/stats.jsonl");
    const std::string df = cat("inspect/docker/system-df.jsonl");
    // The scan counts as available when either command succeeds, and it reports notRunning only
    // when both fail. ':' exits 0 with no output, giving zero containers from an available tool.
    // Output that is not UTF-8 makes the stats run count as failed.
    const Case cases[] = {
        {"running", stats, df, true, 5, true, std::nullopt},
        {"not running", daemonDown, daemonDown, false, 0, false, notRunning},
        {"only system df succeeds", daemonDown, df, true, 0, true, std::nullopt},
        {"only stats succeeds", stats, daemonDown, true, 5, false, std::nullopt},
        {"no containers running", ":", df, true, 0, true, std::nullopt},
        {"malformed lines", cat("inspect/docker/stats-malformed.jsonl"), "echo '{oops'", true, 2, false,
         std::nullopt},
        {"output that is not UTF-8", "printf '\\377\\376\\n'", daemonDown, false, 0, false, notRunning},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto docker = writeFakeDocker(dir / "docker", c.stats, c.df);
        const auto summary = DockerScanner::scan(CommandRunner::system(), {docker});
        EXPECT_EQ(summary.available, c.available) << c.name;
        EXPECT_EQ(summary.containers.size(), c.containers) << c.name;
        EXPECT_EQ(summary.imagesBytes.has_value(), c.disk) << c.name;
        EXPECT_EQ(summary.error, c.error) << c.name;
    }
}

TEST_F(DockerScanTest, SlowToolIsEndedAtTheTimeOut) {
    test::TempDir dir;
    const auto docker = writeFakeDocker(dir / "docker", "exec sleep 60", "exec sleep 60");
    // A 0.2 s time-out replaces the default; exec makes sleep the process itself, so the run ends
    // at the time-out, and with both runs failing the error is notRunning.
    const auto summary = DockerScanner::scan(CommandRunner::system(), {docker}, 0.2);
    EXPECT_FALSE(summary.available);
    EXPECT_EQ(summary.error, notRunning);
}

TEST_F(DockerScanTest, LargeOutputIsReadWhileTheToolRuns) {
    // About 1.4 MB, far more than a pipe holds.
    test::TempDir dir;
    test::writeFile(dir / "many.awk",
                    R"(BEGIN { for (i = 0; i < 20000; i++) )"
                    R"(printf "{\"ID\":\"c%d\",\"Name\":\"n%d\",\"MemUsage\":\"%dKiB / 1GiB\"}\n", i, i, i })");
    const auto docker = writeFakeDocker(dir / "docker", "awk -f '" + (dir / "many.awk").string() + "'", daemonDown);
    const auto summary = DockerScanner::scan(CommandRunner::system(), {docker});
    EXPECT_TRUE(summary.available);
    ASSERT_EQ(summary.containers.size(), 20000u);
    // Containers are ordered by memory, so the last line printed leads with 19999 KiB, which is
    // 19999 * 1024 bytes; the 1GiB limit plays no part.
    EXPECT_EQ(summary.containers.front().name, "n19999");
    EXPECT_EQ(summary.containers.front().memory, 19999 * 1024);
}

TEST_F(DockerScanTest, RunsTheFirstExecutableCandidateWithTheTimeOut) {
    test::TempDir dir;
    test::writeFile(dir / "plain-file", "not a program");
    test::writeScript(dir / "docker", "exit 0\n");
    // The fake answers every request with exit 0 and no output, so the files on disk decide only
    // the program. The missing path and the non-executable file are passed over, docker is taken,
    // and the later candidate is never used.
    FakeCommandRunner runner([](const CommandRequest&) { return FakeCommandRunner::exited(0, ""); });

    const auto summary =
        DockerScanner::scan(runner, {dir / "missing", dir / "plain-file", dir / "docker", dir / "later"});
    EXPECT_TRUE(summary.available);
    EXPECT_FALSE(summary.error);

    const auto requests = runner.requests();
    // A scan makes exactly two requests, stats first and then system df, each with the default 4 s
    // time-out and with stderr not captured.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.program, (dir / "docker").string());
        EXPECT_EQ(request.timeoutSeconds, DockerScanner::runTimeoutSeconds);
        EXPECT_FALSE(request.captureError);
    }
    EXPECT_EQ(DockerScanner::runTimeoutSeconds, 4);
    EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"stats", "--no-stream", "--format", "{{json .}}"}));
    EXPECT_EQ(requests[1].arguments, (std::vector<std::string>{"system", "df", "--format", "{{json .}}"}));
}

TEST_F(DockerScanTest, NoToolMeansNotFoundAndNothingRuns) {
    test::TempDir dir;
    test::writeFile(dir / "docker", "not executable");
    FakeCommandRunner runner;
    int probes = 0;
    // The fourth argument is the engine check; it counts its calls so the test can see it is never
    // asked when no candidate is executable.
    const auto summary = DockerScanner::scan(runner, {dir / "missing", dir / "docker"},
                                             DockerScanner::runTimeoutSeconds, [&probes] {
                                                 ++probes;
                                                 return true;
                                             });
    EXPECT_FALSE(summary.available);
    EXPECT_EQ(summary.error, notFound);
    EXPECT_TRUE(runner.requests().empty());
    EXPECT_EQ(probes, 0) << "no engine is looked for without the tool";
}

// With the tool, the engine is looked for first, once; where none could
// answer, the tool is not started.
TEST_F(DockerScanTest, WithTheToolTheEngineCheckDecidesWhetherItRuns) {
    test::TempDir dir;
    test::writeScript(dir / "docker", "exit 0\n");
    // Each scan with the tool asks the check once: false means no request is made and the error is
    // notRunning, while true means both commands run.
    for (const bool engine : {false, true}) {
        FakeCommandRunner runner([](const CommandRequest&) { return FakeCommandRunner::exited(0, ""); });
        int probes = 0;
        const auto summary = DockerScanner::scan(runner, {dir / "docker"}, DockerScanner::runTimeoutSeconds,
                                                 [&probes, engine] {
                                                     ++probes;
                                                     return engine;
                                                 });
        EXPECT_EQ(probes, 1) << engine;
        EXPECT_EQ(summary.available, engine);
        EXPECT_EQ(summary.error, engine ? std::nullopt : std::optional<std::string>(notRunning));
        EXPECT_EQ(runner.requests().size(), engine ? 2u : 0u);
    }
}

TEST_F(DockerScanTest, TimedOutOrKilledRunsYieldNothing) {
    test::TempDir dir;
    test::writeScript(dir / "docker", "exit 0\n");
    const auto stats = test::fixture("inspect/docker/stats.jsonl");
    FakeCommandRunner runner([&stats](const CommandRequest& request) {
        // A timed-out stats run is discarded even though its output holds the full fixture. A
        // system df run ended by signal 9 is discarded even though it exits 0 with an Images line,
        // and with both runs discarded the scan reports notRunning.
        if (request.arguments.front() == "stats") return FakeCommandRunner::timedOut(stats);
        CommandResult killed = FakeCommandRunner::exited(0, "{\"Type\":\"Images\",\"Size\":\"1GB\"}\n");
        killed.signal = 9;
        return killed;
    });
    const auto summary = DockerScanner::scan(runner, {dir / "docker"});
    EXPECT_FALSE(summary.available);
    EXPECT_TRUE(summary.containers.empty());
    EXPECT_EQ(summary.error, notRunning);
}

// This machine's docker, if any, has no engine: the scan must still answer.
TEST_F(DockerScanTest, ThisMachineAnswersWithoutFailing) {
    // A real scan may find no tool or no engine, and the machine decides which, so only the error
    // text is checked.
    const auto summary = DockerScanner::scan();
    if (!summary.available) {
        ASSERT_TRUE(summary.error.has_value());
        EXPECT_TRUE(*summary.error == notFound || *summary.error == notRunning) << *summary.error;
    }
}

}  // namespace
}  // namespace quarn
