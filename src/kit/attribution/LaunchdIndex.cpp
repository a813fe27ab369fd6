/*
 * Indexes launchd jobs two ways: the property lists in the user, global and system job folders
 * give jobs by label and by program, and the output of launchctl list gives running PIDs by label.
 * refresh() is the only caller of the reloads and decides for each table whether its wait has
 * passed. Both reloads run under mutex_, which every lookup also takes. Lookups therefore block
 * while a reload is in progress, including a launchctl run of up to launchctlTimeoutSeconds.
 */
#include "kit/attribution/LaunchdIndex.h"

#include "BuildConfig.h"
#include "kit/support/FolderListing.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

// One job folder and the domain name recorded in every job read from it.
struct JobFolder {
    std::filesystem::path path;
    const char* domain;
};

// The ".plist" entries of a folder in name order; empty when it cannot be listed.
std::vector<std::filesystem::path> plistFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& name : listing::sortedNames(folder)) {
        // Name order keeps the order of jobs, and so of labels(), the same on every reload.
        if (name.ends_with(".plist")) files.push_back(folder / name);
    }
    return files;
}

// Program, else the first element of ProgramArguments when that is a list of text.
std::optional<std::string> jobProgram(const PlistValue& plist) {
    if (auto program = plist.stringFor("Program")) return program;
    const PlistValue* arguments = plist.find("ProgramArguments");
    const PlistValue::Array* items = arguments != nullptr ? arguments->asArray() : nullptr;
    if (items == nullptr) return std::nullopt;
    for (const auto& item : *items) {
        // A single element that is not text rejects the whole list, even when the first element is
        // text.
        if (item.type() != PlistValue::Type::string) return std::nullopt;
    }
    // An empty list names no program.
    if (items->empty()) return std::nullopt;
    return items->front().asString();
}

// Horizontal white space only: blanks and tabs.
std::string_view trimBlanks(std::string_view value) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    return value;
}

}  // namespace

LaunchdIndex::LaunchdIndex()
    : LaunchdIndex(Folders::current(), PlistReader::system(), CommandRunner::system(), build::launchctlPath) {}

LaunchdIndex::LaunchdIndex(Folders folders, const PlistReader& plists, const CommandRunner& runner,
                           std::string launchctlPath)
    : folders_(std::move(folders)), plists_(plists), runner_(runner), launchctlPath_(std::move(launchctlPath)) {}

std::optional<std::string> LaunchdIndex::label(int32_t pid) const {
    std::lock_guard lock(mutex_);
    const auto it = pidToLabel_.find(pid);
    if (it == pidToLabel_.end()) return std::nullopt;
    // Returns a copy, which stays valid after the lock is released and after a later reload.
    return it->second;
}

std::optional<LaunchdJob> LaunchdIndex::job(const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto it = jobsByLabel_.find(label);
    if (it == jobsByLabel_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> LaunchdIndex::labels(const std::string& program) const {
    std::lock_guard lock(mutex_);
    const auto it = jobsByProgram_.find(program);
    if (it == jobsByProgram_.end()) return {};
    return it->second;
}

std::vector<std::string> LaunchdIndex::allLabels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> all;
    all.reserve(jobsByLabel_.size());
    for (const auto& [label, job] : jobsByLabel_) all.push_back(label);
    return all;
}

void LaunchdIndex::refresh(uint64_t now) {
    std::lock_guard lock(mutex_);
    // Unsigned differences: a clock that seems to step back counts as stale.
    if (!lastPlistScan_ || now - *lastPlistScan_ > plistTTL) {
        // Stamped before the reload, so a reload that finds no files still waits a full TTL.
        lastPlistScan_ = now;
        reloadPlists();
    }
    // The wait comes from the backoff, which starts at launchctlTTL. The stamp is set even when
    // the run fails, so a failure waits out the current wait before the next try.
    if (!lastLaunchctlScan_ || now - *lastLaunchctlScan_ > launchctlBackoff_.wait()) {
        lastLaunchctlScan_ = now;
        if (reloadLaunchctl()) {
            launchctlBackoff_.succeeded();
        } else {
            launchctlBackoff_.failed();
        }
    }
}

void LaunchdIndex::reloadPlists() {
    const JobFolder folders[] = {
        {folders_.userLaunchAgents(), "user"},
        {folders_.libraryLaunchAgents(), "global"},
        {folders_.libraryLaunchDaemons(), "system"},
    };
    std::unordered_map<std::string, LaunchdJob> byLabel;
    std::unordered_map<std::string, std::vector<std::string>> byProgram;
    const PlistPass plists(plists_);
    for (const auto& folder : folders) {
        for (const auto& file : plistFiles(folder.path)) {
            const auto plist = plists.read(file);
            // Unreadable files and lists whose top level is not a dictionary are passed over.
            if (!plist || plist->type() != PlistValue::Type::dictionary) continue;
            auto label = plist->stringFor("Label");
            if (!label || label->size() > maxLaunchdLabelBytes) continue;
            // pid stays absent; running PIDs are kept only in pidToLabel_.
            LaunchdJob job{*label, jobProgram(*plist), file.string(), folder.domain, std::nullopt};
            if (job.program && job.program->size() > maxLaunchdProgramBytes) continue;
            // An empty program keeps the job by label but indexes nothing by program. This append
            // runs before the replacement below, so a label found in two folders is listed once
            // per file under its program.
            if (job.program && !job.program->empty()) byProgram[*job.program].push_back(*label);
            // A later folder's job replaces an earlier one with the same label.
            byLabel.insert_or_assign(*label, std::move(job));
        }
    }
    // The new tables replace the old ones whole, so a deleted file drops its job at the next
    // reload.
    jobsByLabel_ = std::move(byLabel);
    jobsByProgram_ = std::move(byProgram);
}

bool LaunchdIndex::reloadLaunchctl() {
    const auto output = runLaunchctlList(runner_, launchctlPath_);
    // No answer keeps the table in force: a failed run says nothing about the jobs.
    if (!output) return false;
    // A successful run replaces the whole table; jobs that are no longer listed disappear.
    pidToLabel_ = parseLaunchctlList(*output);
    return true;
}

std::optional<std::string> LaunchdIndex::runLaunchctlList(const CommandRunner& runner,
                                                          const std::string& launchctlPath) {
    CommandRequest request;
    request.program = launchctlPath;
    request.arguments = {"list"};
    request.timeoutSeconds = launchctlTimeoutSeconds;
    // Standard error is not captured; only standard output is parsed.
    request.captureError = false;
    auto result = runner.run(request);
    // The exit status is not looked at; a run cut short by the time-out is.
    if (!result.started || result.timedOut) return std::nullopt;
    // Output that is not valid UTF-8 counts as no answer and so feeds the backoff as a failure.
    if (!text::isValidUTF8(result.output)) return std::nullopt;
    return std::move(result.output);
}

LaunchdIndex::PidTable LaunchdIndex::parseLaunchctlList(std::string_view output) {
    PidTable table;
    for (const auto line : text::nonEmptyLines(output)) {
        const auto fields = text::split(line, '\t');
        if (fields.size() < 3) continue;
        const auto pid = text::parseInt32(trimBlanks(fields[0]));
        if (!pid || *pid < 1) continue;
        const auto label = trimBlanks(fields[2]);
        if (label.empty()) continue;
        // A PID listed twice keeps the label of its later line.
        table.insert_or_assign(*pid, std::string(label));
    }
    return table;
}

}  // namespace quarn
