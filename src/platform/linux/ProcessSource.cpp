#include "platform/ProcessSource.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/BootTime.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcParsers.h"
#include "platform/linux/ProcTable.h"

namespace quarn {
namespace {

int64_t ticksPerSecond() {
    static const int64_t ticks = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? static_cast<int64_t>(value) : int64_t{100};
    }();
    return ticks;
}

// Read once per program (see BootTime): start seconds derived from it must
// not move between passes, or every process would look like a new instance.
// While it cannot be read, starts count from 0 for that pass alone.
int64_t bootTime() { return proc::BootTime::system().seconds().value_or(0); }

std::string pidPath(int32_t pid, const char* file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

// Closes a folder handle however the function is left.
struct Folder {
    DIR* dir = nullptr;
    explicit Folder(const char* path) : dir(::opendir(path)) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (dir) ::closedir(dir);
    }
};

// Calls `visit(files)` for every process of /proc but kernel threads, in
// one pass that keeps no file open.
template <typename Visit>
void walkTable(Visit visit) {
    proc::TableWalker walker;
    walker.walk(visit);
}

template <typename Row, typename PID>
void sortByPID(std::vector<Row>& rows, PID pid) {
    const auto less = [&](const Row& a, const Row& b) { return pid(a) < pid(b); };
    // /proc lists processes in ascending PID order already; check before sorting.
    if (!std::is_sorted(rows.begin(), rows.end(), less)) std::sort(rows.begin(), rows.end(), less);
}

class ProcProcessSource final : public ProcessSource {
public:
    void processTable(std::vector<ProcessEntry>& out) const override {
        out.clear();
        const int64_t boot = bootTime();
        walkTable([&](const proc::ProcessFiles& files) {
            if (auto entry = proc::processEntry(files.stat, files.status, boot, ticksPerSecond())) {
                out.push_back(std::move(*entry));
            }
        });
        sortByPID(out, [](const ProcessEntry& e) { return e.pid; });
    }

    // stat and status hold both the row and the usage, so one read of each
    // answers both questions; both files of other users' processes are
    // readable too.
    void processTableWithUsage(std::vector<ProcessRecord>& out) const override {
        proc::TableWalker walker;
        readWithUsage(walker, out);
    }

    std::unique_ptr<ProcessTableReader> tableReader() const override {
        return std::make_unique<KeepingReader>(proc::keptFileBudget());
    }

    std::optional<ProcessEntry> process(int32_t pid) const override {
        const auto files = read(pid);
        if (!files) return std::nullopt;
        return proc::processEntry(files->stat, files->status, bootTime(), ticksPerSecond());
    }

    std::optional<std::string> executablePath(int32_t pid) const override {
        return link(pid, "exe");
    }

    // stat follows the exe link to the file itself, a deleted one included.
    // Asked for every changed process on every pass, so the path is built in place.
    std::optional<ExecutableIdentity> executableIdentity(int32_t pid) const override {
        if (pid <= 0) return std::nullopt;
        char path[32];
        std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
        struct stat info {};
        if (::stat(path, &info) != 0) return std::nullopt;
        return ExecutableIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    }

    std::optional<ResourceUsage> resourceUsage(int32_t pid) const override {
        const auto files = read(pid);
        if (!files) return std::nullopt;
        return proc::resourceUsage(files->stat, files->status, ticksPerSecond());
    }

    // smaps_rollup sums every mapping of the process in one text. Read
    // during a sampling pass, so the path is built in place and the buffer
    // kept.
    std::optional<int64_t> proportionalFootprint(int32_t pid) const override {
        if (pid <= 0) return std::nullopt;
        char path[40];
        std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", static_cast<int>(pid));
        thread_local proc::ReadBuffer text;
        if (!proc::readFileAt(proc::currentFolder(), path, text)) return std::nullopt;
        return proc::parseProportionalAnonymous(text.view());
    }

    std::optional<int32_t> threadCount(int32_t pid) const override {
        if (pid <= 0) return std::nullopt;
        const auto text = proc::readFile(pidPath(pid, "status"));
        if (!text) return std::nullopt;
        return proc::parseStatus(*text).threads;
    }

    std::optional<std::string> workingDirectory(int32_t pid) const override { return link(pid, "cwd"); }

    std::optional<UnitPlacement> unitPlacement(int32_t pid) const override {
        if (pid <= 0) return std::nullopt;
        const auto text = proc::readFile(pidPath(pid, "cgroup"));
        if (!text) return std::nullopt;
        return proc::unitPlacementFromCgroup(*text);
    }

    std::optional<std::string> environmentValue(int32_t pid, std::string_view name) const override {
        if (pid <= 0) return std::nullopt;
        const auto text = proc::readFile(pidPath(pid, "environ"));
        if (!text) return std::nullopt;
        return proc::environmentValue(*text, name);
    }

    std::vector<std::string> arguments(int32_t pid) const override {
        if (pid <= 0) return {};
        const auto text = proc::readFile(pidPath(pid, "cmdline"));
        if (!text) return {};
        return proc::parseCommandLine(*text);
    }

    std::vector<std::string> openFilePaths(int32_t pid, std::size_t limit) const override {
        std::vector<std::string> paths;
        if (pid <= 0 || limit == 0) return paths;
        const std::string folderPath = pidPath(pid, "fd");
        Folder fds(folderPath.c_str());
        if (!fds.dir) return paths;

        // Descriptor order, whatever order the folder lists them in.
        std::vector<int> descriptors;
        while (const dirent* entry = ::readdir(fds.dir)) {
            int fd = 0;
            const char* end = entry->d_name + std::strlen(entry->d_name);
            const auto parsed = std::from_chars(entry->d_name, end, fd);
            if (parsed.ec == std::errc() && parsed.ptr == end && entry->d_name[0] != '\0') descriptors.push_back(fd);
        }
        std::sort(descriptors.begin(), descriptors.end());
        if (descriptors.size() > limit) descriptors.resize(limit);

        // Every descriptor counts against the limit; only those that name a
        // file ("/...") give a path, sockets, pipes and the like do not.
        const int folder = ::dirfd(fds.dir);
        for (const int fd : descriptors) {
            const auto target = proc::readLinkAt(folder, std::to_string(fd).c_str());
            if (!target || !target->starts_with('/')) continue;
            paths.emplace_back(proc::withoutDeletedSuffix(*target));
        }
        return paths;
    }

    bool holdsFileLock(int32_t pid, const std::filesystem::path& file) const override {
        struct stat target {};
        if (pid <= 0 || ::stat(file.c_str(), &target) != 0) return false;
        const std::string folderPath = pidPath(pid, "fd");
        Folder fds(folderPath.c_str());
        if (!fds.dir) return false;
        const int folder = ::dirfd(fds.dir);
        while (const dirent* entry = ::readdir(fds.dir)) {
            if (entry->d_name[0] == '.') continue;
            // Following the descriptor's link reaches its file without opening it.
            struct stat opened {};
            if (::fstatat(folder, entry->d_name, &opened, 0) != 0) continue;
            if (opened.st_dev != target.st_dev || opened.st_ino != target.st_ino) continue;
            const auto info = proc::readFile(pidPath(pid, "fdinfo") + "/" + entry->d_name);
            if (info && proc::holdsExclusiveFlock(*info)) return true;
        }
        return false;
    }

private:
    // Reads the table with every row's usage through the files `walker` keeps.
    static void readWithUsage(proc::TableWalker& walker, std::vector<ProcessRecord>& out) {
        out.clear();
        const int64_t boot = bootTime();
        walker.walk([&](const proc::ProcessFiles& files) {
            auto entry = proc::processEntry(files.stat, files.status, boot, ticksPerSecond());
            if (!entry) return;
            out.push_back(
                {std::move(*entry), proc::resourceUsage(files.stat, files.status, ticksPerSecond()), files.unchanged});
        });
        sortByPID(out, [](const ProcessRecord& r) { return r.entry.pid; });
    }

    // One owner's reader: its walker keeps the /proc files of the processes
    // it saw open between passes, within the budget.
    class KeepingReader final : public ProcessTableReader {
    public:
        explicit KeepingReader(std::size_t budget) : walker_(budget) {}
        void read(std::vector<ProcessRecord>& out) override { readWithUsage(walker_, out); }

    private:
        proc::TableWalker walker_;
    };

    static std::optional<proc::ProcessFiles> read(int32_t pid) {
        if (pid <= 0) return std::nullopt;
        thread_local proc::ReadBuffer statText;
        thread_local proc::ReadBuffer statusText;
        proc::ProcessFiles files;
        const std::string folder = "/proc/" + std::to_string(pid);
        if (!proc::readProcessFiles(proc::currentFolder(), folder.c_str(), files, statText, statusText)) {
            return std::nullopt;
        }
        return files;
    }

    static std::optional<std::string> link(int32_t pid, const char* which) {
        if (pid <= 0) return std::nullopt;
        const auto target = proc::readLinkAt(proc::currentFolder(), pidPath(pid, which).c_str());
        if (!target) return std::nullopt;
        const auto path = proc::withoutDeletedSuffix(*target);
        if (path.empty()) return std::nullopt;
        return std::string(path);
    }
};

}  // namespace

bool shortNameMatches(std::string_view shortName, std::string_view name) {
    // comm holds 16 bytes with its terminating NUL.
    constexpr std::size_t shortNameLimit = 15;
    if (shortName.empty()) return false;
    return shortName == name || (shortName.size() >= shortNameLimit && name.starts_with(shortName));
}

bool isServiceUnitName(std::string_view name) {
    constexpr std::string_view suffix = ".service";
    constexpr std::size_t longestName = 255;
    if (name.size() > longestName || !name.ends_with(suffix)) return false;
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    if (stem.empty() || stem.front() == '-' || stem.front() == '.') return false;
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
               c == '.' || c == '\\' || c == '-';
    };
    const auto at = stem.find('@');
    const std::string_view prefix = stem.substr(0, at);
    if (prefix.empty() || !std::all_of(prefix.begin(), prefix.end(), allowed)) return false;
    if (at == std::string_view::npos) return true;
    // A template's instance: something after "@", and only one "@".
    const std::string_view instance = stem.substr(at + 1);
    return !instance.empty() && std::all_of(instance.begin(), instance.end(), allowed);
}

namespace {

// Asks the source's one-pass table on every pass.
class PassReader final : public ProcessTableReader {
public:
    explicit PassReader(const ProcessSource& source) : source_(source) {}
    void read(std::vector<ProcessRecord>& out) override { source_.processTableWithUsage(out); }

private:
    const ProcessSource& source_;
};

}  // namespace

std::unique_ptr<ProcessTableReader> ProcessSource::tableReader() const { return std::make_unique<PassReader>(*this); }

const ProcessSource& ProcessSource::system() {
    static const ProcProcessSource source;
    return source;
}

// Linux keeps CPU time per process but no energy counter.
bool ProcessSource::countsEnergy() { return false; }

}  // namespace quarn
