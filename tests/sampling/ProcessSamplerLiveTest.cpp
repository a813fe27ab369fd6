// The sampler over this machine's /proc, watching children the test starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/sampling/ProcessSampler.h"
#include "platform/Clock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/ChildProcess.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

constexpr int64_t MiB = 1024 * 1024;

const ProcessSample* find(const std::vector<ProcessSample>& samples, int32_t pid) {
    for (const auto& sample : samples) {
        if (sample.pid() == pid) return &sample;
    }
    return nullptr;
}

// The child's own CPU time in seconds, read straight from the kernel as the
// reference the sampler's figure is checked against (utime + stime of stat).
double cpuSecondsOf(int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// ps and top are not wanted here: every process of this test is our own.
struct LiveSampler {
    FakeCommandRunner noTools;
    ProcessSampler sampler{ProcessSource::system(), noTools, "/fake/ps", "/fake/top"};
};

TEST(ProcessSamplerLiveTest, BusyChildReportsAboutOneCore) {
    test::ChildProcess busy({"/bin/sh", "-c", "echo ready; while :; do :; done"});
    ASSERT_EQ(busy.readLine(), "ready");
    LiveSampler live;
    const Clock& clock = Clock::system();

    const double startedAt = clock.uptimeNanoseconds() / 1e9;
    const double cpuBefore = cpuSecondsOf(busy.pid());
    const auto first = live.sampler.sample(clock.uptimeNanoseconds());
    const auto* before = find(first, busy.pid());
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->cpuPercent, 0);
    EXPECT_EQ(before->source, MetricSource::footprint);
    for (const auto& sample : first) EXPECT_EQ(sample.cpuPercent, 0) << sample.name;
    EXPECT_EQ(find(first, 0), nullptr);

    clock.sleep(0.5);
    const auto second = live.sampler.sample(clock.uptimeNanoseconds());
    const double cpuAfter = cpuSecondsOf(busy.pid());
    const double endedAt = clock.uptimeNanoseconds() / 1e9;
    const auto* after = find(second, busy.pid());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->key, before->key);
    EXPECT_EQ(after->name, std::filesystem::canonical("/bin/sh").filename().string());
    // The kernel's own account of the child over a span a little longer than
    // the sampler's: on a loaded machine the child may get less than a core,
    // but the sampler must report what it really got, give or take the 10 ms tick.
    const double reference = 100 * (cpuAfter - cpuBefore) / (endedAt - startedAt);
    ASSERT_GT(reference, 5) << "the busy child hardly ran";
    EXPECT_NEAR(after->cpuPercent, reference, 15 + reference * 0.1);
    EXPECT_LT(after->cpuPercent, 110);
    EXPECT_EQ(after->energyWatts, 0);  // Linux has no energy counter per process
}

TEST(ProcessSamplerLiveTest, TouchedMemoryShowsAsFootprint) {
    // dd reads 64 MiB of zeros into one buffer (every page written, so
    // resident and anonymous), then blocks writing it into a pipe that the
    // test reads only one byte of: the buffer stays held until dd is killed.
    test::ChildProcess holder({"dd", "if=/dev/zero", "bs=64M", "count=1", "status=none"});
    ASSERT_TRUE(holder.waitForOutput());
    LiveSampler live;
    const auto samples = live.sampler.sample(Clock::system().uptimeNanoseconds());
    const auto* sample = find(samples, holder.pid());
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->source, MetricSource::footprint);
    ASSERT_TRUE(sample->footprint);
    EXPECT_GE(*sample->footprint, 64 * MiB);
    EXPECT_LT(*sample->footprint, 64 * MiB + 4 * MiB);  // plus dd's own small heap
    ASSERT_TRUE(sample->rss);
    EXPECT_GE(*sample->rss, *sample->footprint - 1 * MiB);
    ASSERT_TRUE(sample->path);
    EXPECT_EQ(sample->name, "dd");
}

TEST(ProcessSamplerLiveTest, ALauncherScriptThatExecsTheProgramOfItsNameIsFollowed) {
    // bin/tool is a script, run by /bin/sh, that waits for the test and then
    // execs lib/tool, a program of the same name: the kernel's short name is
    // "tool" before and after.
    test::TempDir dir;
    const auto fifo = dir / "go";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "lib");
    std::filesystem::copy_file("/bin/sleep", dir / "lib" / "tool");
    test::writeScript(dir / "bin" / "tool", "echo ready; read line < \"$1\"; exec \"$2\" 60\n");
    test::ChildProcess launcher({(dir / "bin" / "tool").string(), fifo.string(), (dir / "lib" / "tool").string()});
    ASSERT_EQ(launcher.readLine(), "ready");

    LiveSampler live;
    const Clock& clock = Clock::system();
    const auto before = live.sampler.sample(clock.uptimeNanoseconds());
    ASSERT_NE(find(before, launcher.pid()), nullptr);
    EXPECT_EQ(find(before, launcher.pid())->path, std::filesystem::canonical("/bin/sh").string());

    { std::ofstream(fifo) << "go\n"; }
    const auto exe = "/proc/" + std::to_string(launcher.pid()) + "/exe";
    std::error_code error;
    for (int look = 0; look < 2000 && std::filesystem::read_symlink(exe, error) != dir / "lib" / "tool"; ++look) {
        ::usleep(1000);  // until the exec is done, 2 s at most
    }
    const auto after = live.sampler.sample(clock.uptimeNanoseconds());
    const auto* execed = find(after, launcher.pid());
    ASSERT_NE(execed, nullptr);
    EXPECT_EQ(execed->key, find(before, launcher.pid())->key);
    EXPECT_EQ(execed->path, (dir / "lib" / "tool").string());
    EXPECT_EQ(execed->name, "tool");
}

TEST(ProcessSamplerLiveTest, StaticReadersForThisProgram) {
    const int32_t self = ::getpid();
    const auto table = ProcessSampler::kernelProcesses();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](auto& p) { return p.pid == self; }));
    EXPECT_TRUE(std::none_of(table.begin(), table.end(), [](auto& p) { return p.pid <= 0; }));
    const auto usage = ProcessSampler::rusage(self);
    ASSERT_TRUE(usage);
    EXPECT_GT(usage->rss, 0);
    EXPECT_GE(ProcessSampler::threadCount(self), 1);
    EXPECT_TRUE(ProcessSampler::path(self));
    EXPECT_TRUE(ProcessSampler::workingDirectory(self));
    EXPECT_TRUE(ProcessSampler::arguments(self));
    EXPECT_TRUE(ProcessSampler::openFilePaths(self, 0).empty());
    EXPECT_TRUE(ProcessSampler::openFilePaths(self, -1).empty());

    test::ChildProcess child({"/bin/sh", "-c", "exit 0"});
    const int32_t gone = child.pid();
    child.stop();
    EXPECT_FALSE(ProcessSampler::arguments(gone));
    EXPECT_FALSE(ProcessSampler::rusage(gone));
    EXPECT_EQ(ProcessSampler::threadCount(gone), 0);
    EXPECT_FALSE(ProcessSampler::path(gone));
}

}  // namespace
}  // namespace quarn
