/*
 * Checks the Docker impact card presenter. content() turns a card kind, a memory figure, a memory
 * series and an optional Docker summary into a heading, figure rows, status text and advice, for
 * either the VM card or the engine card. advice(), containerMemory(), overhead() and
 * trendPerHour() are also tested on their own, right at the edges of their thresholds. The engine
 * cases switch the process-wide language, so that test restores English before the tests after it
 * run.
 */
#include <gtest/gtest.h>

#include "app/present/growth/DockerImpactCardPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Expected advice when no summary has been read or Docker reports an error; the VM card shows it
// in place of any breakdown.
const char* unavailableAdvice =
    "Docker CLI is unavailable, so Quarn can only show the VM footprint. Start Docker Desktop to get the container "
    "and disk breakdown.";
const char* overheadSentence = "Most of this footprint is VM overhead and page cache, not the running containers.";
const char* flatSentence = "The VM footprint is flat in the observed window.";
const char* risingSentence = "The VM footprint is still rising in the observed window; check active builds or containers.";
// Short names for the two card kinds that the presenter takes as its first argument.
constexpr DockerCardKind vm = DockerCardKind::virtualMachine;
constexpr DockerCardKind engine = DockerCardKind::engine;

// Builds an available summary with one container per memory value, named c1, c2 and so on in the
// given order, so a test can tell which containers the presenter picked.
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

// Flattens figures to "title=value" strings, so a whole row list compares in one assertion and a
// failure prints every row.
std::vector<std::string> titles(const std::vector<DockerFigure>& figures) {
    std::vector<std::string> out;
    for (const auto& figure : figures) out.push_back(figure.title + "=" + figure.value);
    return out;
}

// Each case runs content() with a 2 GiB VM footprint and no series, so only the Docker summary
// changes from case to case.
TEST(DockerImpactCardPresenterTest, States) {
    const int64_t GiB = int64_t{1} << 30;
    DockerSummary notRunning;
    notRunning.error = "Docker is not running, or this user cannot reach its engine";
    DockerSummary withDisk = running({});
    withDisk.imagesBytes = 3 * GiB;
    // Volumes set to zero still get a disk row, shown as an em dash, while the last case sets
    // neither size and lists no disk rows.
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
    // No summary yet (nullopt) shows a reading status, and an error string becomes the status.
    // With no containers, the whole 2 GB footprint counts as overhead and earns the overhead
    // sentence. With 3 GiB of containers above a 2 GiB footprint, overhead clamps to zero (an em
    // dash) and the note is dropped.
    const std::vector<Case> cases = {
        {"before the first read", std::nullopt, false, "Reading Docker data\u2026", {}, {}, unavailableAdvice},
        {"not running", notRunning, false, "Docker is not running, or this user cannot reach its engine", {}, {},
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
        const auto content = DockerImpactCardPresenter::content(vm, 2 * GiB, {}, c.docker);
        ASSERT_TRUE(content.footprint) << c.name;
        EXPECT_EQ(content.footprint->title, "VM footprint") << c.name;
        EXPECT_EQ(content.footprint->value, "2 GB") << c.name;
        EXPECT_EQ(content.showBreakdown, c.breakdown) << c.name;
        EXPECT_EQ(content.statusText, c.status) << c.name;
        EXPECT_EQ(titles(content.memoryRows), c.memoryRows) << c.name;
        EXPECT_EQ(titles(content.diskRows), c.diskRows) << c.name;
        EXPECT_EQ(content.advice, c.advice) << c.name;
    }
}

// The count row covers all five containers, but only the three largest come back as container
// figures, in descending memory. c3, at 300 bytes, is the smallest one kept.
TEST(DockerImpactCardPresenterTest, TopThreeContainersOfFive) {
    const auto content = DockerImpactCardPresenter::content(vm, 1 << 30, {}, running({500, 400, 300, 200, 100}));
    EXPECT_EQ(content.memoryRows[0].value, "5");
    ASSERT_EQ(content.containers.size(), 3u);
    EXPECT_EQ(content.containers[0].title, "c1");
    EXPECT_EQ(content.containers[2].title, "c3");
    EXPECT_EQ(content.containers[2].value, "300 bytes");
}

TEST(DockerImpactCardPresenterTest, AdviceRules) {
    // 1001 bytes, one more than four times 250, is the first footprint that puts the overhead note
    // in front of the trend sentence.
    auto summary = running({250});
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 1000, summary, 0), flatSentence);  // exactly four times: no overhead note
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 1001, summary, 0), std::string(overheadSentence) + " " + flatSentence);
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 0, running({}), 0), flatSentence);  // no footprint: no overhead note
    // The build-cache note starts strictly above 1,000,000,000 bytes. 1,000,000,001 bytes is shown
    // as 953.7 MB, so the size is formatted in binary units.
    summary.buildCacheBytes = 1'000'000'000;
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 1000, summary, 0), flatSentence);
    summary.buildCacheBytes = 1'000'000'001;
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 1000, summary, 0),
              std::string("Build cache is 953.7 MB. `docker builder prune` can reclaim that disk. ") + flatSentence);
    // The last argument is the trend: 134,217,728 still reads as flat, and one more switches the
    // sentence to rising.
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 1000, running({250}), 134'217'728), flatSentence);
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, 1000, running({250}), 134'217'729), risingSentence);
    // Sizes near the end of the range do not wrap into a negative sum.
    EXPECT_EQ(DockerImpactCardPresenter::advice(vm, INT64_MAX, running({INT64_MAX / 2, INT64_MAX / 2, INT64_MAX}), 0),
              flatSentence);
    // Container memory saturates at INT64_MAX instead of overflowing, and overhead is never
    // negative, even for a footprint of INT64_MIN.
    EXPECT_EQ(DockerImpactCardPresenter::containerMemory(running({INT64_MAX, 5})), INT64_MAX);
    EXPECT_EQ(DockerImpactCardPresenter::overhead(INT64_MIN, running({5})), 0);
}

// Beside Docker's engine the containers are processes of their own: the
// card shows them and Docker's disk, and says nothing of a VM, its
// footprint, its overhead or memory the containers do not explain.
TEST(DockerImpactCardPresenterTest, EngineCardSpeaksOfTheEngineAndItsContainers) {
    const int64_t GiB = int64_t{1} << 30;
    DockerSummary notRunning;
    notRunning.error = "Docker is not running, or this user cannot reach its engine";
    // 768 MiB of containers against an 8 GiB engine is more than four times apart, yet the engine
    // card must add no overhead note. The 2 GiB build cache is over the one-billion-byte
    // threshold, so the prune note appears.
    DockerSummary withDisk = running({GiB / 2, GiB / 4});
    withDisk.imagesBytes = 3 * GiB;
    withDisk.buildCacheBytes = 2 * GiB;
    // 1 GiB gained over 3600 s is a trend far above the rising threshold pinned in AdviceRules.
    const std::vector<SeriesPoint> rising{{0, GiB, 0}, {3600, 2 * GiB, 0}};

    struct Case {
        const char* name;
        AppLanguage language;
        std::optional<DockerSummary> docker;
        std::vector<SeriesPoint> series;
        std::string heading;
        std::vector<std::string> memoryRows;
        std::string advice;
    };
    const std::vector<Case> cases = {
        {"before the first read", AppLanguage::english, std::nullopt, {}, "Docker Engine", {},
         "Quarn reads the containers and Docker's disk use through the docker command. Start Docker, or let this "
         "user use it (the docker group), to see them."},
        {"not running", AppLanguage::english, notRunning, {}, "Docker Engine", {},
         "Quarn reads the containers and Docker's disk use through the docker command. Start Docker, or let this "
         "user use it (the docker group), to see them."},
        {"two containers far below the engine's memory", AppLanguage::english, withDisk, {}, "Docker Engine",
         {"Running containers=2", "Container memory=768 MB"},
         "Build cache is 2 GB. `docker builder prune` can reclaim that disk. The engine's memory is flat in the "
         "observed window."},
        {"rising", AppLanguage::english, running({}), rising, "Docker Engine",
         {"Running containers=0", "Container memory=\u2014"},
         "The engine's memory is still rising in the observed window; check active builds."},
        {"Chinese, not running", AppLanguage::chinese, notRunning, {}, "Docker 引擎", {},
         "Quarn 通过 docker 命令读取容器和 Docker 的磁盘占用。启动 Docker，或让当前用户可以使用它（docker 组），"
         "即可看到这些数据。"},
        {"Chinese, two containers", AppLanguage::chinese, withDisk, {}, "Docker 引擎",
         {"运行中的容器=2", "容器内存=768 MB"},
         "构建缓存为 2 GB。`docker builder prune` 可以回收这部分磁盘空间。 在观察时段内，引擎的内存保持平稳。"},
    };
    for (const auto& c : cases) {
        // setLanguage changes process-wide state, so every case sets its own language and English
        // is restored after the loop.
        L10n::setLanguage(c.language, false);
        const auto content = DockerImpactCardPresenter::content(engine, 8 * GiB, c.series, c.docker);
        EXPECT_EQ(content.heading, c.heading) << c.name;
        EXPECT_FALSE(content.footprint) << c.name;
        EXPECT_EQ(titles(content.memoryRows), c.memoryRows) << c.name;
        EXPECT_EQ(content.advice, c.advice) << c.name;
        // Gathers every string the engine card shows, then checks that none of them names a VM, a
        // footprint or Docker Desktop, in either language.
        std::string all = content.heading + content.statusText + content.advice + content.footnote;
        for (const auto& figure : content.memoryRows) all += figure.title;
        for (const auto& forbidden : {"VM", "virtual", "footprint", "Desktop", "虚拟机"}) {
            EXPECT_EQ(all.find(forbidden), std::string::npos) << c.name << ": " << forbidden;
        }
    }
    L10n::setLanguage(AppLanguage::english, false);
}

TEST(DockerImpactCardPresenterTest, TrendOverTheLast120Points) {
    // Fewer than two points, or two points at one timestamp, give a zero trend rather than a
    // division by zero.
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour({}), 0);
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour({{100, 5, 0}}), 0);
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour({{100, 5, 0}, {100, 900, 0}}), 0);
    // Falling by 500 over 1800 s is -1000 per hour, so the trend keeps its sign.
    EXPECT_DOUBLE_EQ(DockerImpactCardPresenter::trendPerHour({{0, 1000, 0}, {1800, 500, 0}}), -1000);
    // 500 points: an early climb, then 120 flat points.
    std::vector<SeriesPoint> series;
    // Points are 60 s apart. Values climb until k = 379 and then hold at 379e9, so the last 120
    // points (k = 380 to 499) are flat. A zero trend shows that the older climb is ignored.
    for (int k = 0; k < 500; ++k) {
        series.push_back({k * 60, k < 380 ? int64_t{k} * 1'000'000'000 : int64_t{379} * 1'000'000'000, 0});
    }
    EXPECT_EQ(DockerImpactCardPresenter::trendPerHour(series), 0);
}

}  // namespace
}  // namespace quarn
