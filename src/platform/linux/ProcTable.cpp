/*
 * Walks a /proc tree and hands back each process's parsed stat and status, leaving kernel threads
 * out. A walker runs begin, then next until it returns false, then end. begin starts a new pass
 * and opens or rewinds the listing. next reads each PID folder through files kept open from an
 * earlier pass (readKept) or by opening them anew (readFresh). end closes the kept files of
 * processes that were not seen in the pass. kept_, keptFiles_ and keptSeen_ must stay in step
 * across the read and close paths.
 */
#include "platform/linux/ProcTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/linux/ProcText.h"

namespace quarn::proc {
namespace {

// A PID folder name of /proc: digits only, no leading zero.
bool isPIDName(const char* name) {
    // The first-character test also rejects "0" and leading zeros such as "0123"; the loop then
    // rejects any non-digit, so "12a" fails.
    if (name[0] < '1' || name[0] > '9') return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

// "<name>/<file>" into `out`, which must hold it.
const char* relativePath(char (&out)[64], const char* name, const char* file) {
    const std::size_t nameLength = std::strlen(name);
    const std::size_t fileLength = std::strlen(file);
    // The 2 counts the slash and the terminating NUL: "123" and "status" need 3 + 6 + 2 = 11 of
    // the 64 bytes.
    if (nameLength + fileLength + 2 > sizeof out) return nullptr;
    std::memcpy(out, name, nameLength);
    out[nameLength] = '/';
    std::memcpy(out + nameLength + 1, file, fileLength + 1);
    return out;
}

int openRelative(int folder, const char* name, const char* file) {
    char path[64];
    if (!relativePath(path, name, file)) return -1;
    // O_CLOEXEC keeps descriptors the walker holds across passes from reaching programs this
    // process execs.
    return ::openat(folder, path, O_RDONLY | O_CLOEXEC);
}

bool isKernelThread(const StatFields& stat) { return (stat.flags & kernelThreadFlag) != 0; }

// Two reads of one process's stat that hash alike read alike: a collision
// would at worst keep status figures for one refresh period.
uint64_t digest(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

bool readProcessFiles(int folder, const char* name, ProcessFiles& files, ReadBuffer& statText,
                      ReadBuffer& statusText) {
    char path[64];
    // stat is read first so that a kernel thread is turned away before its status is opened at
    // all.
    if (!relativePath(path, name, "stat") || !readFileAt(folder, path, statText)) return false;
    auto stat = parseStat(statText.view());
    if (!stat || stat->pid <= 0 || isKernelThread(*stat)) return false;
    if (!relativePath(path, name, "status") || !readFileAt(folder, path, statusText)) return false;
    files.stat = *stat;
    files.status = parseStatus(statusText.view());
    return true;
}

std::size_t keptFileBudget(uint64_t softLimit) {
    if (softLimit == 0) return maxKeptFiles;
    // A soft limit of 1024 gives 512; 65536 gives 32768, capped to 4096.
    return static_cast<std::size_t>(std::min<uint64_t>(maxKeptFiles, softLimit / 2));
}

std::size_t keptFileBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // An unlimited soft limit maps to 0, which the overload reads as no limit, giving
    // maxKeptFiles.
    if (limit.rlim_cur == RLIM_INFINITY) return keptFileBudget(0);
    // A limit too small to halve keeps nothing rather than everything.
    if (limit.rlim_cur < 2) return 0;
    return keptFileBudget(static_cast<uint64_t>(limit.rlim_cur));
}

TableWalker::TableWalker(std::size_t fileBudget, std::string root, const Clock& clock)
    : budget_(fileBudget), root_(std::move(root)), clock_(clock), keeping_(fileBudget > 0) {}

TableWalker::~TableWalker() {
    closeAll();
    if (listing_) ::closedir(listing_);
}

bool TableWalker::begin() {
    // Each Kept records the pass that last read it, so end can tell stale entries from this pass's
    // by comparing with pass_.
    ++pass_;
    keptSeen_ = 0;
    passStart_ = clock_.uptimeNanoseconds();
    if (listing_) {
        ::rewinddir(listing_);
        return true;
    }
    listing_ = ::opendir(root_.c_str());
    return listing_ != nullptr;
}

bool TableWalker::next(ProcessFiles& files) {
    // Each call resumes the listing where the previous call stopped.
    while (const dirent* entry = ::readdir(listing_)) {
        if (!isPIDName(entry->d_name)) continue;
        const auto pid = number<int32_t>(entry->d_name);
        if (!pid) continue;

        if (const auto kept = kept_.find(*pid); kept != kept_.end()) {
            const Read read = readKept(*pid, kept->second, files);
            // A kept kernel thread still counts as seen, so end keeps its file, but it is not
            // handed to the caller.
            if (read != Read::failed) {
                kept->second.pass = pass_;
                ++keptSeen_;
                if (read == Read::process) return true;
                continue;
            }
            // Ended, and the PID may name another process by now: read it anew.
            close(kept->second);
            kept_.erase(kept);
        }
        // A process that ends between the listing and the read is skipped.
        if (readFresh(*pid, entry->d_name, files) == Read::process) return true;
    }
    return false;
}

void TableWalker::end() {
    if (!keeping_) {
        closeAll();
    } else if (kept_.size() > keptSeen_) {
        // The files of processes that are gone.
        std::erase_if(kept_, [this](const auto& item) {
            if (item.second.pass == pass_) return false;
            close(item.second);
            return true;
        });
        // After a burst of processes the map gives its room back.
        if (kept_.bucket_count() > 4 * kept_.size() + 256) kept_.rehash(0);
    }
    // A walker for one pass does not keep the listing either.
    if (budget_ == 0 && listing_) {
        ::closedir(listing_);
        listing_ = nullptr;
    }
}

TableWalker::Read TableWalker::readKept(int32_t pid, Kept& kept, ProcessFiles& files) {
    if (!readOpenFile(kept.stat, statText_)) {
        // A kernel that does not read /proc files from an offset: keep nothing.
        if (errno == ESPIPE || errno == EINVAL) keeping_ = false;
        return Read::failed;
    }
    const auto stat = parseStat(statText_.view());
    // A different PID or start time means the PID now names another process, so the kept files are
    // dropped.
    if (!stat || stat->pid != pid || stat->startTicks != kept.startTicks) return Read::failed;
    // An entry kept as a process that now reads as a kernel thread, or the reverse, fails and is
    // read anew with the right set of files.
    if (isKernelThread(*stat)) return kept.status < 0 ? Read::kernelThread : Read::failed;
    if (kept.status < 0) return Read::failed;
    files.stat = *stat;

    const uint64_t statDigest = digest(statText_.view());
    files.unchanged = statDigest == kept.statDigest;
    // The first test covers an uptime earlier than the last read, which would otherwise wrap the
    // unsigned difference. Status read at 10 s: a pass at 35 s is not due, one at 41 s is.
    const bool statusDue = passStart_ < kept.statusReadAt || passStart_ - kept.statusReadAt >= statusRefreshNanoseconds;
    if (files.unchanged && !statusDue) {
        files.status = kept.statusFigures;
        return Read::process;
    }
    // On failure next closes and erases this entry, then tries readFresh.
    if (!readStatus(kept.status, files)) return Read::failed;
    kept.statDigest = statDigest;
    kept.statusReadAt = passStart_;
    kept.statusFigures = files.status;
    return Read::process;
}

bool TableWalker::readStatus(int file, ProcessFiles& files) {
    if (!readOpenFile(file, statusText_)) return false;
    ++statusReads_;
    files.status = parseStatus(statusText_.view());
    return true;
}

TableWalker::Read TableWalker::readFresh(int32_t pid, const char* name, ProcessFiles& files) {
    // Opening relative to the listing's descriptor resolves paths under root_ rather than the
    // working folder.
    const int folder = ::dirfd(listing_);
    const int statFile = openRelative(folder, name, "stat");
    if (statFile < 0) return Read::failed;
    // The default -1 closes only stat; a status descriptor passed in is closed as well.
    const auto fail = [&](int status = -1) {
        ::close(statFile);
        if (status >= 0) ::close(status);
        return Read::failed;
    };
    if (!readOpenFile(statFile, statText_)) return fail();
    const auto stat = parseStat(statText_.view());
    if (!stat || stat->pid != pid) return fail();

    if (isKernelThread(*stat)) {
        if (canKeep(1)) {
            // A status of -1 marks the entry as a kernel thread for readKept.
            kept_[pid] = Kept{statFile, -1, stat->startTicks, pass_, 0, 0, {}};
            ++keptFiles_;
            ++keptSeen_;
        } else {
            ::close(statFile);
        }
        return Read::kernelThread;
    }

    const int statusFile = openRelative(folder, name, "status");
    // A failed open leaves statusFile negative, so fail closes stat alone.
    if (statusFile < 0 || !readStatus(statusFile, files)) return fail(statusFile);
    files.stat = *stat;
    // A fresh read has no earlier stat text to compare with.
    files.unchanged = false;
    if (canKeep(2)) {
        kept_[pid] = Kept{statFile, statusFile, stat->startTicks, pass_, digest(statText_.view()), passStart_,
                          files.status};
        keptFiles_ += 2;
        ++keptSeen_;
    } else {
        ::close(statFile);
        ::close(statusFile);
    }
    return Read::process;
}

void TableWalker::close(const Kept& kept) {
    ::close(kept.stat);
    // Each close undoes the count that readFresh added for that descriptor, keeping keptFiles_
    // equal to the descriptors held.
    --keptFiles_;
    if (kept.status >= 0) {
        ::close(kept.status);
        --keptFiles_;
    }
}

void TableWalker::closeAll() {
    for (const auto& [pid, kept] : kept_) close(kept);
    kept_.clear();
}

}  // namespace quarn::proc
