/*
 * Builds every string of the process detail sheet and its clipboard summary from a process
 * snapshot, optional facts and a context that gives the time, the app's user ID and a date
 * formatter. texts() fills the fixed sections through small static helpers. relationships() is
 * built separately from a live pid map, so it can be redone at each sample. summary() reuses the
 * same helpers but keeps the command line whole and puts names and paths in raw.
 */
#include "app/present/process/ProcessDetailPresenter.h"

#include <algorithm>

#include "app/present/common/OutsideText.h"
#include "kit/model/Attribution.h"
#include "kit/model/MetricSource.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "kit/text/TextFormat.h"
#include "platform/TextUtil.h"

namespace quarn {

namespace {

// Formats with the pattern as given rather than looking it up through T, for patterns such as "pid
// %d" that read the same in every language.
std::string plain(std::string_view format, const auto&... values) {
    const auto arguments = formatArgs(values...);
    return formatText(format, arguments);
}

// One parent or child row; outside_text::line keeps the name on one line.
RelatedProcess related(const EnrichedProcess& process) {
    return {process.sample.key, outside_text::line(process.sample.name), plain("pid %d", process.sample.pid()),
            Fmt::bytes(process.sample.memory())};
}

}  // namespace

// Root is tested first, so an app running as root still shows "root (0)". With ownUID 501, uid 501
// gives "You (501)" and uid 1000 gives "uid 1000", which is not looked up.
std::string ProcessDetailPresenter::ownerText(uint32_t uid, uint32_t ownUID) {
    if (uid == 0) return "root (0)";
    if (uid == ownUID) return T("You (%d)", uid);
    return "uid " + std::to_string(uid);
}

std::string ProcessDetailPresenter::ownerKeyText(const Attribution& owner) {
    if (owner.key.empty()) return Fmt::emDash;
    // The system's owners carry keys of the app's own making: "system" from
    // attribution, "system:other" and "system:<program>" from the grouping.
    // They name nothing the user knows, so the owner is named as the pages
    // name it ("System", "System (other)", the program).
    const bool internal = owner.kind == Attribution::Kind::system &&
                          (owner.key == "system" || owner.key.starts_with("system:"));
    return outside_text::line(internal ? owner.display : owner.key);
}

// Any code outside 1 to 5, such as 7, is shown as its digits.
std::string ProcessDetailPresenter::stateText(int32_t state) {
    switch (state) {
        case 1: return T("Idle");
        case 2: return T("Running");
        case 3: return T("Sleeping");
        case 4: return T("Stopped");
        case 5: return T("Zombie");
        default: return std::to_string(state);
    }
}

// A blank goes before each argument once something has been written, so ["ls", "My Docs", "",
// "-l"] gives ls "My Docs"  -l, where the double blank marks the empty argument.
std::string ProcessDetailPresenter::shellJoined(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const auto& argument : arguments) {
        if (!joined.empty()) joined += ' ';
        // Only a plain space triggers quotes; a tab or an embedded double quote passes through
        // unchanged.
        if (argument.find(' ') != std::string::npos) {
            joined += '"' + argument + '"';
        } else {
            joined += argument;
        }
    }
    return joined;
}

std::string ProcessDetailPresenter::shownArguments(std::string_view commandLine) {
    return text::repairedUTF8(commandLine);
}

std::size_t ProcessDetailPresenter::shownCommandBytes(std::string_view commandLine) {
    if (commandLine.size() <= commandByteLimit) return commandLine.size();
    // Back to the start of a character that runs past the limit. A lead
    // byte never continues another character, and a byte that starts no
    // well-formed one is a character (U+FFFD) of its own.
    for (std::size_t back = 1; back <= 3; ++back) {
        const std::size_t at = commandByteLimit - back;
        // With the 32768-byte limit, a 3-byte character starting at byte 32767 has length 3 > 1,
        // so the cut moves to 32767 and that character is left out whole. A 2-byte character at
        // 32766 ends at the limit (2 > 2 fails), and the search goes on. Three steps are enough
        // because a UTF-8 character is at most four bytes.
        if (text::utf8SequenceLength(commandLine.substr(at)) > back) return at;
    }
    return commandByteLimit;
}

// The cut is made on the raw bytes before repair and outside_text::block, so the shown size is the
// one commandCutText reports; the ellipsis goes outside the block.
std::string ProcessDetailPresenter::boundedCommand(std::string_view commandLine) {
    const std::size_t shown = shownCommandBytes(commandLine);
    std::string text = outside_text::block(shownArguments(commandLine.substr(0, shown)));
    if (shown < commandLine.size()) text += "\u2026";
    return text;
}

// For example, 32768 bytes shown of 32800, if Fmt::bytes draws both the same, becomes "32768 bytes
// of 32800 bytes"; equal counts keep the rounded form.
std::string ProcessDetailPresenter::commandCutText(std::size_t shownBytes, std::size_t totalBytes) {
    std::string shown = Fmt::bytes(static_cast<int64_t>(shownBytes));
    std::string total = Fmt::bytes(static_cast<int64_t>(totalBytes));
    // Rounded alike ("32 KB of 32 KB") the note would read as if nothing
    // were left out: then both are given to the byte.
    if (shown == total && shownBytes != totalBytes) {
        shown = std::to_string(shownBytes) + " bytes";
        total = std::to_string(totalBytes) + " bytes";
    }
    return T("Showing the first %@ of %@. \"Copy summary\" copies the whole command line.", shown, total);
}

std::string ProcessDetailPresenter::startedText(int64_t startedAt, const ProcessDetailContext& context) {
    // A start of 0 or below counts as unknown, and a context without a formatter also gives the
    // dash.
    if (startedAt < 1 || !context.dateAndTime) return Fmt::emDash;
    return context.dateAndTime(startedAt);
}

std::string ProcessDetailPresenter::filesCountText(std::size_t count) {
    // The count is every distinct path, not the 50 listed; the 50 in the text is written out and
    // must follow fileLimit.
    return T("%d paths (showing first 50)", static_cast<int64_t>(count));
}

std::optional<EnrichedProcess> ProcessDetailPresenter::parent(
    const EnrichedProcess& process, const std::unordered_map<int32_t, EnrichedProcess>& byPid) {
    // A ppid missing from the map, for a parent that is gone or was not sampled, gives no parent.
    const auto it = byPid.find(process.sample.ppid);
    if (it == byPid.end()) return std::nullopt;
    return it->second;
}

std::vector<EnrichedProcess> ProcessDetailPresenter::children(
    const EnrichedProcess& process, const std::unordered_map<int32_t, EnrichedProcess>& byPid) {
    std::vector<EnrichedProcess> result;
    for (const auto& [pid, candidate] : byPid) {
        // Skips the process itself, so a ppid equal to its own pid never lists it as its own
        // child.
        if (pid == process.sample.pid() || candidate.sample.ppid != process.sample.pid()) continue;
        result.push_back(candidate);
    }
    // A child without a memory figure counts as 0 and goes last; ties keep the unordered map's
    // walk order, which is not fixed.
    std::stable_sort(result.begin(), result.end(), [](const EnrichedProcess& a, const EnrichedProcess& b) {
        return a.sample.memory().value_or(0) > b.sample.memory().value_or(0);
    });
    return result;
}

// The heading counts every child, but only childLimit (12) get rows, so 20 children give "Children
// (20)" over 12 rows. Exactly one of childrenHeading and noChildren is set.
RelationshipTexts ProcessDetailPresenter::relationships(const EnrichedProcess& process,
                                                        const std::unordered_map<int32_t, EnrichedProcess>& byPid) {
    RelationshipTexts texts;
    texts.parentLabel = T("Parent");
    if (const auto found = parent(process, byPid)) texts.parent = related(*found);
    const auto all = children(process, byPid);
    if (all.empty()) {
        texts.noChildren = T("No child processes.");
        return texts;
    }
    texts.childrenHeading = T("Children (%d)", static_cast<int64_t>(all.size()));
    const std::size_t shown = std::min(all.size(), childLimit);
    for (std::size_t i = 0; i < shown; ++i) texts.children.push_back(related(all[i]));
    return texts;
}

ProcessDetailTexts ProcessDetailPresenter::texts(const EnrichedProcess& process,
                                                 const std::optional<ProcessFacts>& facts,
                                                 const ProcessDetailContext& context) {
    const ProcessSample& sample = process.sample;
    const Attribution& owner = process.attribution;
    ProcessDetailTexts texts;
    texts.symbol = owner.kind == Attribution::Kind::app ? "app" : "gearshape.2";
    // Names, paths and arguments come from the process: drawn as typed, a
    // name or path on one line, the command line as the arguments hold it.
    texts.name = outside_text::line(sample.name);
    texts.subtitle = plain("pid %d · %@ · %@", sample.pid(), outside_text::line(owner.display),
                           attribution_kind::label(owner.kind));
    texts.copyText = T("Copy summary");
    texts.noteHelp = T("Add note…");
    texts.closeText = T("Close");

    texts.identityTitle = T("Identity");
    texts.identity = {
        {T("PID"), std::to_string(sample.pid())},
        {T("Started"), startedText(sample.startedAt(), context)},
        {T("Uptime"), Fmt::uptime(sample.startedAt(), context.now)},
        {T("Owner"), ownerText(sample.uid, context.ownUID)},
        {T("State"), stateText(sample.state)},
        {T("Path"), sample.path ? outside_text::line(*sample.path) : std::string(Fmt::emDash)},
        {T("Service / app"), ownerKeyText(owner)},
    };

    texts.runtimeTitle = T("Runtime");
    // Once facts are present, their count wins, even a 0 from a failed reading; before that, the
    // sample's count is shown.
    const int32_t threads = facts ? facts->threads : sample.threads;
    texts.chips = {
        {T("Memory"), Fmt::bytes(sample.memory()), Tint::secondary},
        {"CPU", Fmt::percent(sample.cpuPercent), Tint::secondary},
        {T("Threads"), std::to_string(threads), Tint::secondary},
        {T("Metric"), std::string(metric_source::label(sample.source)), Tint::secondary},
    };
    if (sample.state == 4) texts.pausedNote = T("This process is paused (SIGSTOP). Resume it from the tree or with SIGCONT.");

    texts.commandTitle = T("Command line");
    if (facts && !facts->arguments.empty()) {
        // Bound and sizes are the command line's own bytes, whatever room
        // its characters take when shown.
        const std::string whole = shellJoined(facts->arguments);
        texts.commandLine = boundedCommand(whole);
        // Same input as inside boundedCommand, so the note and the ellipsis always agree on
        // whether anything was cut.
        if (const std::size_t shown = shownCommandBytes(whole); shown < whole.size()) {
            texts.commandCut = commandCutText(shown, whole.size());
        }
    }
    texts.commandMissing = T("Not available for this process (usually a different user).");
    texts.workingDirectory = {T("Working directory"),
                              facts && facts->cwd ? outside_text::line(*facts->cwd) : std::string(Fmt::emDash)};

    texts.relationshipsTitle = T("Relationships");

    texts.filesTitle = T("Open files");
    if (facts && !facts->files.empty()) {
        texts.filesCount = filesCountText(facts->files.size());
        // Facts hold the paths sorted and de-duplicated, so these are the first fileLimit paths in
        // byte order.
        const std::size_t shown = std::min(facts->files.size(), fileLimit);
        for (std::size_t i = 0; i < shown; ++i) texts.files.push_back(outside_text::line(facts->files[i]));
    }
    texts.filesMissing = T("No readable open files. Processes owned by another user are not accessible.");

    texts.evidenceTitle = T("Evidence");
    for (const auto& line : owner.evidence) texts.evidence.push_back(plain("• %@", outside_text::line(line)));
    texts.evidenceMissing = T("No attribution evidence recorded.");
    return texts;
}

// Always five lines, then path, command and working directory only when known. Name, path and
// directory go in raw, and the command line is repaired but never cut, so the clipboard holds it
// whole.
std::string ProcessDetailPresenter::summary(const EnrichedProcess& process, const std::optional<ProcessFacts>& facts,
                                            const ProcessDetailContext& context) {
    const ProcessSample& sample = process.sample;
    std::vector<std::string> lines{
        sample.name + " (pid " + std::to_string(sample.pid()) + ")",
        "started: " + startedText(sample.startedAt(), context),
        "owner: " + ownerText(sample.uid, context.ownUID),
        "memory: " + Fmt::bytes(sample.memory()),
        "cpu: " + Fmt::percent(sample.cpuPercent),
    };
    if (sample.path) lines.push_back("path: " + *sample.path);
    if (facts && !facts->arguments.empty()) lines.push_back("cmd: " + shownArguments(shellJoined(facts->arguments)));
    if (facts && facts->cwd) lines.push_back("cwd: " + *facts->cwd);
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace quarn
