// The sampling pass against its floor: reading stat and status of every
// process is the least any /proc sampler must do, so a warm pass is
// measured as a multiple of that. Each runs on this machine as it is and
// with 1,000 idle processes more (children of the benchmark, killed and
// reaped when it ends), where the per-process cost shows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <new>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kit/sampling/ProcessSampler.h"
#include "kit/sampling/SystemSampler.h"
#include "platform/Clock.h"
#include "platform/linux/ProcParsers.h"

// Every allocation of this program is counted, so a benchmark can show what
// its steady state allocates. GCC takes the replaced pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> allocationCount{0};
}

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Strings longer than this live outside the string object itself.
constexpr std::size_t inlineStringCapacity = 15;

// Allocations the result itself needs: its array and its long texts.
long resultAllocations(const std::vector<quarn::ProcessSample>& samples) {
    long count = 1;
    for (const auto& sample : samples) {
        count += sample.name.size() > inlineStringCapacity;
        count += sample.path && sample.path->size() > inlineStringCapacity;
    }
    return count;
}

// `count` idle children for as long as it lives; they are killed and reaped
// when it goes.
class IdleChildren {
public:
    explicit IdleChildren(int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;) ::pause();
            }
            if (pid < 0) break;
            children_.push_back(pid);
        }
    }
    IdleChildren(const IdleChildren&) = delete;
    IdleChildren& operator=(const IdleChildren&) = delete;
    ~IdleChildren() {
        for (const pid_t pid : children_) ::kill(pid, SIGKILL);
        for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> children_;
};

// The idle processes each benchmark runs beside.
void extraProcesses(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("extra")->Arg(0)->Arg(1000);
}

// One warm pass over this machine's process table: paths are cached and the
// ps and top readers answer from their caches.
void BM_ProcessSamplerPass(benchmark::State& state) {
    const IdleChildren children(state.range(0));
    quarn::ProcessSampler sampler;
    const quarn::Clock& clock = quarn::Clock::system();
    sampler.sample(clock.uptimeNanoseconds());
    std::size_t processes = 0;
    long beyondResult = 0;
    for (auto _ : state) {
        const long before = allocationCount.load(std::memory_order_relaxed);
        auto samples = sampler.sample(clock.uptimeNanoseconds());
        beyondResult += allocationCount.load(std::memory_order_relaxed) - before - resultAllocations(samples);
        processes = samples.size();
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["allocs_beyond_result"] =
        benchmark::Counter(static_cast<double>(beyondResult), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProcessSamplerPass)->Apply(extraProcesses)->Unit(benchmark::kMicrosecond);

void BM_SystemSamplerPass(benchmark::State& state) {
    quarn::SystemSampler sampler;
    int64_t ts = 1'700'000'000;
    sampler.sample(ts, 0);
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample(++ts, 300));
}
BENCHMARK(BM_SystemSamplerPass)->Unit(benchmark::kMicrosecond);

// Opens, reads to its end and closes one file below `folder`, the way the
// process source reads its files.
bool readWhole(int folder, const char* path, char* buffer, std::size_t size) {
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got == static_cast<ssize_t>(size));
    ::close(fd);
    return got >= 0;
}

// Calls `visit(folder, name)` for every PID folder of /proc, once per iteration.
template <typename Visit>
void forEachProcess(benchmark::State& state, Visit visit) {
    const IdleChildren children(state.range(0));
    std::size_t processes = 0;
    for (auto _ : state) {
        processes = 0;
        DIR* dir = ::opendir("/proc");
        if (!dir) {
            state.SkipWithError("cannot list /proc");
            return;
        }
        const int folder = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || std::strlen(entry->d_name) > 32) continue;
            processes += visit(folder, entry->d_name);
        }
        ::closedir(dir);
    }
    state.counters["processes"] = static_cast<double>(processes);
}

// "<name>/<file>" into `path`.
const char* join(char (&path)[64], const char* name, const char* file) {
    const std::size_t length = std::strlen(name);
    std::memcpy(path, name, length);
    path[length] = '/';
    std::strcpy(path + length + 1, file);
    return path;
}

// The floor: list /proc, then open, read and close /proc/P/stat and
// /proc/P/status of every process, nothing else.
void BM_ProcFloor(benchmark::State& state) {
    char buffer[4096];
    char path[64];
    forEachProcess(state, [&](int folder, const char* name) {
        if (!readWhole(folder, join(path, name, "stat"), buffer, sizeof buffer)) return 0;
        readWhole(folder, join(path, name, "status"), buffer, sizeof buffer);
        return 1;
    });
}
BENCHMARK(BM_ProcFloor)->Apply(extraProcesses)->Unit(benchmark::kMicrosecond);

// The same reads for the files a pass reads: the sampler skips the status
// of kernel threads, so this floor does too (the flags come from stat).
void BM_ProcFloorSameFiles(benchmark::State& state) {
    char buffer[4096];
    char path[64];
    forEachProcess(state, [&](int folder, const char* name) {
        const char* file = join(path, name, "stat");
        const int fd = ::openat(folder, file, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (got <= 0) return 0;
        const auto stat = quarn::proc::parseStat(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (!stat || (stat->flags & quarn::proc::kernelThreadFlag) != 0) return 0;
        readWhole(folder, join(path, name, "status"), buffer, sizeof buffer);
        return 1;
    });
}
BENCHMARK(BM_ProcFloorSameFiles)->Apply(extraProcesses)->Unit(benchmark::kMicrosecond);

}  // namespace
