#include <gtest/gtest.h>

#include "app/present/growth/DockerImpactCardPresenter.h"

namespace quarn {
namespace {

const char* unavailableAdvice =
    "Docker CLI is unavailable, so Quarn can only show the VM footprint. Start Docker Desktop to get the container "
    "and disk breakdown.";
const char* overheadSentence = "Most of this footprint is VM overhead and page cache, not the running containers.";
const char* flatSentence = "The VM footprint is flat in the observed window.";
const char* risingSentence = "The VM footprint is still rising in the observed window; check active builds or containers.";

DockerSummary running(std::vector<int64_t> memories) {
    DockerSummary summary;
    summary.available = true;
    int n = 0;
    for (const auto memory : memories) {
        ++n;
        summary.containers.push_back({"id" + std::to_string(n), "c" + std::to_string(n), memory, 0});
    }
    return summary;
}

std::vector<std::string> titles(const std::vector<DockerFigure>& figures) {
    std::vector<std::string> out;
    for (const auto& figure : figures) out.push_back(figure.title + "=" + figure.value);
    return out;
}

TEST(DockerImpactCardPresenterTest, States) {
    const int64_t GiB = int64_t{1} << 30;
    DockerSummary notRunning;
    notRunning.error = "Docker Desktop is not running or the CLI is not reachable";
    DockerSummary withDisk = running({});
    withDisk.imagesBytes = 3 * GiB;
    withDisk.volumesBytes = 0;

    struct Case {
        const char* name;
        std::optional<DockerSummary> docker;
        bool breakdown;
        std::string status;
        std::vector<std::string> memoryRows;
        std::vector<std::string> diskRows;
        std::string advice;
    };
    const std::vector<Case> cases = {
        {"before the first read", std::nullopt, false, "Reading Docker data\u2026", {}, {}, unavailableAdvice},
        {"not running", notRunning, false, "Docker Desktop is not running or the CLI is not reachable", {}, {},
         unavailableAdvice},
        {"no containers",
         withDisk,
         true,
         "",
         {"Running containers=0", "Container memory=\u2014", "VM overhead / page cache=2 GB"},
         {"Images on disk=3 GB", "Volumes=\u2014"},
         std::string(overheadSentence) + " " + flatSentence},
        {"containers above the footprint",
         running({3 * GiB}),
         true,
         "",
         {"Running containers=1", "Container memory=3 GB", "VM overhead / page cache=\u2014"},
         {},
         flatSentence},
    };
    for (const auto& c : cases) {
        const auto content = DockerImpactCardPresenter::content(2 * GiB, {}, c.docker);
        EXPECT_EQ(content.footprint.value, "2 GB") << c.name;
        EXPECT_EQ(content.showBreakdown, c.breakdown) << c.name;
        EXPECT_EQ(content.statusText, c.status) << c.name;
        EXPECT_EQ(titles(content.memoryRows), c.memoryRows) << c.name;
        EXPECT_EQ(titles(content.diskRows), c.diskRows) << c.name;
        EXPECT_EQ(content.advice, c.advice) << c.name;
    }
}

TEST(DockerImpactCardPresenterTest, TopThreeContainersOfFive) {
    const auto content = DockerImpactCardPresenter::content(1 << 30, {}, running({500, 400, 300, 200, 100}));
    EXPECT_EQ(content.memoryRows[0].value, "5");
    ASSERT_EQ(content.containers.size(), 3u);
    EXPECT_EQ(content.containers[0].title, "c1");
    EXPECT_EQ(content.containers[2].title, "c3");
    EXPECT_EQ(content.containers[2].value, "300 bytes");
}

TEST(DockerImpactCardPresenterTest, AdviceRules) {
    auto summary = running({250});
    EXPECT_EQ(DockerImpactCardPresenter::advice(1000, summary, 0), flatSentence);  // exactly four times: no overhead note
    EXPECT_EQ(DockerImpactCardPresenter::advice(1001, summary, 0), std::string(overheadSentence) + " " + flatSentence);
    EXPECT_EQ(DockerImpactCardPresenter::advice(0, running({}), 0), flatSentence);  // no footprint: no overhead note
    summary.buildCacheBytes = 1'000'000'000;
    EXPECT_EQ(DockerImpactCardPresenter::advice(1000, summary, 0), flatSentence);
    summary.buildCacheBytes = 1'000'000'001;
    EXPECT_EQ(DockerImpactCardPresenter::advice(1000, summary, 0),
              std::string("Build cache is 953.7 MB. `docker builder prune` can reclaim that disk. ") + flatSentence);
    EXPECT_EQ(DockerImpactCardPresenter::advice(1000, running({250}), 134'217'728), flatSentence);
    EXPECT_EQ(DockerImpactCardPresenter::advice(1000, running({250}), 134'217'729), risingSentence);
    // Sizes near the end of the range do not wrap into a negative sum.
    EXPECT_EQ(DockerImpactCardPresenter::advice(INT64_MAX, running({INT64_MAX / 2, INT64_MAX / 2, INT64_MAX}), 0),
              flatSentence);
    EXPECT_EQ(DockerImpactCardPresenter::containerMemory(running({INT64_MAX, 5})), INT64_MAX);
    EXPECT_EQ(DockerImpactCardPresenter::overhead(INT64_MIN, running({5})), 0);
}

TEST(DockerImpactCardPresenterTest, TrendOverTheLast120Points) {
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour({}), 0);
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour({{100, 5, 0}}), 0);
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour({{100, 5, 0}, {100, 900, 0}}), 0);
    EXPECT_DOUBLE_EQ(DockerImpactCardPresenter::trendPerHour({{0, 1000, 0}, {1800, 500, 0}}), -1000);
    // 500 points: an early climb, then 120 flat points.
    std::vector<SeriesPoint> series;
    for (int k = 0; k < 500; ++k) {
        series.push_back({k * 60, k < 380 ? int64_t{k} * 1'000'000'000 : int64_t{379} * 1'000'000'000, 0});
    }
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour(series), 0);
}

}  // namespace
}  // namespace quarn
