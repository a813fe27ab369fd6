// The sampling pass against its floor: the least any /proc sampler must do
// to read the figures a pass reads (BM_ProcFloor), so a warm pass is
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
#include <string>
#include <string_view>
#include <unordered_map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kit/sampling/ProcessSampler.h"
#include "kit/sampling/SystemSampler.h"
#include "platform/Clock.h"
#include "platform/linux/ProcParsers.h"
#include "platform/linux/ProcTable.h"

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

// Opens, reads to its end and closes one file below `folder`, the way a
// walker that keeps no files reads them.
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

// "<name>/<file>" into `path`.
const char* join(char (&path)[64], const char* name, const char* file) {
    const std::size_t length = std::strlen(name);
    std::memcpy(path, name, length);
    path[length] = '/';
    std::strcpy(path + length + 1, file);
    return path;
}

bool isPIDFolder(const char* name) {
    return name[0] >= '1' && name[0] <= '9' && std::strlen(name) <= 32;
}

// Whether the stat text read into `buffer` is a kernel thread's.
bool isKernelThread(const char* buffer, ssize_t length) {
    const auto stat = quarn::proc::parseStat(std::string_view(buffer, static_cast<std::size_t>(length)));
    return !stat || (stat->flags & quarn::proc::kernelThreadFlag) != 0;
}

// The floor of a sampler pass: the least any /proc walker must do to read
// the figures a pass reads, the way the pass reads them. The listing of
// /proc and the stat and status files of every process stay open from pass
// to pass and are read again from offset 0; status is read only when the
// process's stat reads otherwise than at the previous pass, or when the
// figures read last are statusRefreshNanoseconds old; a kernel thread's
// stat is all that is read of it. Nothing is parsed but a new process's
// stat (is it a kernel thread?), and an unchanged stat is found by
// comparing it with the text read last. Like the pass, it keeps no more
// files than keptFileBudget() allows; the processes beyond are opened, read
// and closed on every pass.
class FloorWalker {
public:
    FloorWalker() : listing_(::opendir("/proc")), budget_(quarn::proc::keptFileBudget()) {}
    FloorWalker(const FloorWalker&) = delete;
    FloorWalker& operator=(const FloorWalker&) = delete;
    ~FloorWalker() {
        for (const auto& [pid, kept] : kept_) closeFiles(kept);
        if (listing_) ::closedir(listing_);
    }

    // One pass; the processes read, or -1 when /proc cannot be listed.
    long pass() {
        if (!listing_) return -1;
        ++pass_;
        passStart_ = quarn::Clock::system().uptimeNanoseconds();
        ::rewinddir(listing_);
        long processes = 0;
        while (const dirent* entry = ::readdir(listing_)) {
            if (!isPIDFolder(entry->d_name)) continue;
            const auto pid = static_cast<int32_t>(std::atoi(entry->d_name));
            if (const auto found = kept_.find(pid); found != kept_.end()) {
                if (readKept(found->second)) {
                    found->second.pass = pass_;
                    processes += found->second.status >= 0;
                    continue;
                }
                drop(found->second);  // ended; the PID may name another process by now
                kept_.erase(found);
            }
            processes += readFresh(pid, entry->d_name);
        }
        std::erase_if(kept_, [this](auto& item) {
            if (item.second.pass == pass_) return false;
            drop(item.second);
            return true;
        });
        return processes;
    }

private:
    struct Kept {
        int stat = -1;
        int status = -1;  // -1 for a kernel thread
        uint64_t pass = 0;
        uint64_t statusReadAt = 0;  // uptime nanoseconds
        std::string lastStat;       // the stat text read last
    };

    bool readKept(Kept& kept) {
        const ssize_t got = ::pread(kept.stat, buffer_, sizeof buffer_, 0);
        if (got <= 0) return false;
        if (kept.status < 0) return true;
        const bool unchanged = kept.lastStat.size() == static_cast<std::size_t>(got) &&
                               std::memcmp(kept.lastStat.data(), buffer_, kept.lastStat.size()) == 0;
        if (unchanged && passStart_ - kept.statusReadAt < quarn::proc::statusRefreshNanoseconds) return true;
        kept.lastStat.assign(buffer_, static_cast<std::size_t>(got));
        if (::pread(kept.status, buffer_, sizeof buffer_, 0) <= 0) return false;
        kept.statusReadAt = passStart_;
        return true;
    }

    // Opens and reads a process not kept; 1 when it is a process (not a
    // kernel thread) that could be read. Its files stay open while the
    // budget allows.
    long readFresh(int32_t pid, const char* name) {
        char path[64];
        const int folder = ::dirfd(listing_);
        Kept kept;
        kept.stat = ::openat(folder, join(path, name, "stat"), O_RDONLY | O_CLOEXEC);
        if (kept.stat < 0) return 0;
        const ssize_t got = ::pread(kept.stat, buffer_, sizeof buffer_, 0);
        if (got <= 0) {
            closeFiles(kept);
            return 0;
        }
        if (!isKernelThread(buffer_, got)) {
            kept.lastStat.assign(buffer_, static_cast<std::size_t>(got));
            kept.status = ::openat(folder, join(path, name, "status"), O_RDONLY | O_CLOEXEC);
            if (kept.status < 0 || ::pread(kept.status, buffer_, sizeof buffer_, 0) <= 0) {
                closeFiles(kept);
                return 0;
            }
            kept.statusReadAt = passStart_;
        }
        const long process = kept.status >= 0 ? 1 : 0;
        const std::size_t files = kept.status >= 0 ? 2 : 1;
        if (keptFiles_ + files > budget_) {
            closeFiles(kept);
            return process;
        }
        keptFiles_ += files;
        kept.pass = pass_;
        kept_.emplace(pid, std::move(kept));
        return process;
    }

    static void closeFiles(const Kept& kept) {
        if (kept.stat >= 0) ::close(kept.stat);
        if (kept.status >= 0) ::close(kept.status);
    }
    // Closes the files of a kept process before its entry goes.
    void drop(const Kept& kept) {
        closeFiles(kept);
        keptFiles_ -= kept.status >= 0 ? 2 : 1;
    }

    DIR* listing_;
    const std::size_t budget_;
    std::size_t keptFiles_ = 0;
    std::unordered_map<int32_t, Kept> kept_;
    uint64_t pass_ = 0;
    uint64_t passStart_ = 0;
    char buffer_[4096];
};

// The floor, warm: its first pass opened every file.
void BM_ProcFloor(benchmark::State& state) {
    const IdleChildren children(state.range(0));
    FloorWalker walker;
    if (walker.pass() < 0) {
        state.SkipWithError("cannot list /proc");
        return;
    }
    long processes = 0;
    for (auto _ : state) processes = walker.pass();
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ProcFloor)->Apply(extraProcesses)->Unit(benchmark::kMicrosecond);

// What keeping the files saves: list /proc, then open, read and close the
// stat of every process and the status of every one but kernel threads, on
// every pass.
void BM_ProcOpenEveryPass(benchmark::State& state) {
    const IdleChildren children(state.range(0));
    char buffer[4096];
    char path[64];
    long processes = 0;
    for (auto _ : state) {
        processes = 0;
        DIR* dir = ::opendir("/proc");
        if (!dir) {
            state.SkipWithError("cannot list /proc");
            return;
        }
        const int folder = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (!isPIDFolder(entry->d_name)) continue;
            const int fd = ::openat(folder, join(path, entry->d_name, "stat"), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            if (got <= 0 || isKernelThread(buffer, got)) continue;
            processes += readWhole(folder, join(path, entry->d_name, "status"), buffer, sizeof buffer);
        }
        ::closedir(dir);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ProcOpenEveryPass)->Apply(extraProcesses)->Unit(benchmark::kMicrosecond);

}  // namespace
