// The process detail sheet's texts: header, identity, runtime chips, command
// line, relationships, open files, evidence and the copied summary. The
// process record is the snapshot the sheet was opened with; the facts are
// absent until the sheet's one reading has answered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/present/common/ChipContent.h"
#include "app/present/process/ProcessFacts.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

// What the texts depend on besides the process.
struct ProcessDetailContext {
    double now = 0;          // Unix seconds
    uint32_t ownUID = 0;     // the app's effective user ID
    // A start time (Unix seconds) as the locale's abbreviated date and short time.
    std::function<std::string(int64_t)> dateAndTime;
};

struct DetailRow {
    std::string label;  // looked up
    std::string value;

    friend bool operator==(const DetailRow&, const DetailRow&) = default;
};

// One related process: the parent, or a child.
struct RelatedProcess {
    ProcKey key;
    std::string name;        // as it stands
    std::string pidText;     // "pid %d"
    std::string memoryText;  // Fmt.bytes of its memory

    friend bool operator==(const RelatedProcess&, const RelatedProcess&) = default;
};

struct RelationshipTexts {
    std::string parentLabel;                      // "Parent"
    std::optional<RelatedProcess> parent;         // absent: the row "Parent" "—"
    std::optional<std::string> childrenHeading;   // "Children (%d)" with every child counted
    std::vector<RelatedProcess> children;         // the largest 12
    std::optional<std::string> noChildren;        // "No child processes." without children
};

struct ProcessDetailTexts {
    std::string symbol;                        // "app" for apps, else "gearshape.2"
    std::string name;                          // the process name
    std::string subtitle;                      // "pid %d · %@ · %@" (pattern not translated)
    std::string copyText;                      // "Copy summary"
    std::string noteHelp;                      // "Add note…"
    std::string closeText;                     // "Close"

    std::string identityTitle;
    std::vector<DetailRow> identity;           // PID, Started, Uptime, Owner, State, Path, Service / app

    std::string runtimeTitle;
    std::vector<ChipContent> chips;            // Memory, CPU, Threads, Metric
    std::optional<std::string> pausedNote;     // only for a stopped process

    std::string commandTitle;
    std::optional<std::string> commandLine;    // the joined arguments when there are any, bounded for the screen
    std::optional<std::string> commandCut;     // only when the screen shows part of it: what "Copy summary" holds
    std::string commandMissing;                // note shown instead
    DetailRow workingDirectory;

    std::string relationshipsTitle;

    std::string filesTitle;
    std::optional<std::string> filesCount;     // "%d paths (showing first 50)"
    std::vector<std::string> files;            // the first 50
    std::string filesMissing;                  // note shown instead

    std::string evidenceTitle;
    std::vector<std::string> evidence;         // "• %@" per line
    std::string evidenceMissing;               // note shown when there is none
};

class ProcessDetailPresenter {
public:
    static constexpr std::size_t childLimit = 12;
    static constexpr std::size_t fileLimit = 50;
    // The most of a command line the sheet shows, in bytes of the command
    // line itself, in a box that scrolls: ordinary long ones (Java class
    // paths, browser flag lists) are 10-30 KB and are shown whole; one may
    // be about 2 MB, and laying all of that out stalls the window for
    // seconds. The copied summary keeps it whole.
    static constexpr std::size_t commandByteLimit = 32 * 1024;

    static ProcessDetailTexts texts(const EnrichedProcess& process, const std::optional<ProcessFacts>& facts,
                                    const ProcessDetailContext& context);
    // Parent and children from the live map; recomputed at every live sample.
    static RelationshipTexts relationships(const EnrichedProcess& process,
                                           const std::unordered_map<int32_t, EnrichedProcess>& byPid);

    static std::optional<EnrichedProcess> parent(const EnrichedProcess& process,
                                                 const std::unordered_map<int32_t, EnrichedProcess>& byPid);
    // Every process whose parent is this one, largest memory first (stable).
    static std::vector<EnrichedProcess> children(const EnrichedProcess& process,
                                                 const std::unordered_map<int32_t, EnrichedProcess>& byPid);

    // "root (0)", "You (%d)", "uid N".
    static std::string ownerText(uint32_t uid, uint32_t ownUID);
    // "Idle", "Running", "Sleeping", "Stopped", "Zombie", else the number.
    static std::string stateText(int32_t state);
    // The "Service / app" value: the owner's key (a unit name, an app id),
    // "—" without one; for the system's own keys the owner's display name.
    static std::string ownerKeyText(const Attribution& owner);
    // Arguments with a space wrapped in double quotes (nothing escaped), joined
    // by blanks; an empty argument keeps its place ("a  b"). The bytes are the
    // process's own, UTF-8 or not.
    static std::string shellJoined(const std::vector<std::string>& arguments);
    // The joined command line as text: each byte that is not part of a
    // UTF-8 character shown as U+FFFD.
    static std::string shownArguments(std::string_view commandLine);
    // How many bytes of the joined command line the sheet shows: all of one
    // within commandByteLimit, else as many whole characters as fit (a byte
    // that is not UTF-8 being one character, U+FFFD).
    static std::size_t shownCommandBytes(std::string_view commandLine);
    // The joined command line as the sheet shows it: its first
    // shownCommandBytes bytes drawn as outside text (a bidi control takes
    // more room shown than in the command line, and is counted as the
    // command line has it), ended with "…" when anything was left out.
    static std::string boundedCommand(std::string_view commandLine);
    // Under a command line shown in part: how much of it is shown, and that
    // "Copy summary" copies all of it; both in bytes of the command line,
    // to the byte where rounding would give both the same text.
    static std::string commandCutText(std::size_t shownBytes, std::size_t totalBytes);
    // "—" below 1, else the context's date and time.
    static std::string startedText(int64_t startedAt, const ProcessDetailContext& context);
    // "%d paths (showing first 50)".
    static std::string filesCountText(std::size_t count);
    // The plain-text summary put on the clipboard (English labels).
    static std::string summary(const EnrichedProcess& process, const std::optional<ProcessFacts>& facts,
                               const ProcessDetailContext& context);
};

}  // namespace quarn
