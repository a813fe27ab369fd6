#include "kit/startup/StartupScanner.h"

#include <algorithm>
#include <filesystem>

#include "kit/attribution/LaunchdJob.h"
#include "kit/startup/AutostartEntries.h"
#include "kit/startup/UserUnits.h"
#include "kit/support/FolderListing.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

using PIDMap = std::unordered_map<std::string, int32_t>;
using LabelSet = std::unordered_set<std::string>;
using OverrideMap = std::unordered_map<std::string, bool>;

// Makers whose helpers are recognised by a word in the label or program,
// before any other rule: their jobs often live outside their apps.
struct KnownMaker {
    std::string_view needle;          // lower-case word looked for in label + " " + program
    std::string_view name;            // owner shown
    std::string_view fixedPath;       // owner path; empty: the program itself
};
constexpr KnownMaker knownMakers[] = {
    {"hermes", "Hermes", ""},
    {"openclaw", "OpenClaw", ""},
    {"docker", "Docker", "/Applications/Docker.app"},
    {"netdisk", "Baidu Netdisk", "/Applications/BaiduNetdisk_mac.app"},
    {"lemon", "Tencent Lemon", "/Applications/Tencent Lemon.app"},
};

constexpr std::string_view plistSuffix = ".plist";

std::string removingAll(std::string text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

// A path as seen below the context's root folder (the root itself outside tests).
std::filesystem::path underRoot(const Folders& folders, std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    return folders.root / std::filesystem::path(path);
}

// The name an app bundle shows: its display name, else its bundle name,
// else the folder name without ".app".
std::string bundleDisplayName(const std::string& bundlePath, const StartupScanner::Context& context) {
    const auto info = context.plists.read(underRoot(context.folders, bundlePath) / "Contents" / "Info.plist");
    if (info) {
        if (auto name = info->stringFor("CFBundleDisplayName")) return *name;
        if (auto name = info->stringFor("CFBundleName")) return *name;
    }
    return removingAll(startup_item::lastPathComponent(bundlePath), ".app");
}

// The first element of "ProgramArguments" when that is a non-empty list of
// texts, else the "Program" text, else empty.
std::string programOf(const PlistValue& plist) {
    if (const PlistValue* arguments = plist.find("ProgramArguments")) {
        const auto* items = arguments->asArray();
        const bool allTexts = items != nullptr && !items->empty() &&
                              std::all_of(items->begin(), items->end(), [](const PlistValue& item) {
                                  return item.type() == PlistValue::Type::string;
                              });
        if (allTexts) return *items->front().asString();
    }
    return plist.stringFor("Program").value_or("");
}

bool boolFor(const PlistValue& plist, std::string_view key) {
    const PlistValue* value = plist.find(key);
    return value != nullptr && value->asBool().value_or(false);
}

// KeepAlive is either a switch or a dictionary of conditions under which
// launchd restarts the job; both mean launchd keeps it alive.
bool keepAliveOf(const PlistValue& plist) {
    const PlistValue* value = plist.find("KeepAlive");
    if (value == nullptr) return false;
    if (auto flag = value->asBool()) return *flag;
    return value->asDictionary() != nullptr;
}

struct LaunchdState {
    PIDMap pids;
    OverrideMap overrides;  // launchd's own switch per label: true disabled, false enabled
};

std::optional<StartupItem> readItem(const std::filesystem::path& folder, const std::string& fileName,
                                    StartupScope scope, const LaunchdState& state,
                                    const StartupScanner::Context& context, const PlistReader& plists) {
    const std::filesystem::path path = folder / fileName;
    const auto plist = plists.read(path);
    if (!plist || plist->asDictionary() == nullptr) return std::nullopt;

    StartupItem item;
    item.path = path.string();
    item.scope = scope;
    item.label = plist->stringFor("Label").value_or(fileName);
    item.program = programOf(*plist);
    if (item.label.size() > maxLaunchdLabelBytes || item.program.size() > maxLaunchdProgramBytes) return std::nullopt;
    item.runAtLoad = boolFor(*plist, "RunAtLoad");
    item.keepAlive = keepAliveOf(*plist);
    auto owner = StartupScanner::ownerInfo(item.program, item.label, context);
    item.owner = std::move(owner.name);
    item.ownerPath = std::move(owner.path);
    // `launchctl enable` and `disable` set launchd's own switch, which wins
    // over the file's key: an agent enabled here starts although its
    // property list says "Disabled".
    if (auto found = state.overrides.find(item.label); found != state.overrides.end()) {
        item.disabled = found->second;
    } else {
        item.disabled = boolFor(*plist, "Disabled");
    }
    if (auto pid = state.pids.find(item.label); pid != state.pids.end()) item.runningPID = pid->second;
    return item;
}

void scanFolder(StartupScope scope, const LaunchdState& state, const StartupScanner::Context& context,
                const PlistReader& plists, std::vector<StartupItem>& items) {
    const auto folder = startup_scope::folder(scope, context.folders);
    for (const std::string& name : listing::sortedNames(folder)) {
        if (!name.ends_with(plistSuffix)) continue;
        if (auto item = readItem(folder, name, scope, state, context, plists)) items.push_back(std::move(*item));
    }
}

// Labels are reverse-DNS names: letter case is ignored, and labels that
// differ only in case keep their listing order.
bool labelBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

}  // namespace

std::vector<StartupItem> StartupScanner::scan() { return scan(Context{}); }

std::vector<StartupItem> StartupScanner::scan(const Context& context) {
    LaunchdState state;
    bool startable = true;
    if (auto list = run({"list"}, context, startable)) state.pids = pidsFromList(*list);
    const std::string domain = "gui/" + std::to_string(context.identity.realUserID());
    // A launchctl that could not be started (such as one that does not
    // exist) is not started a second time for the same scan.
    if (startable) {
        if (auto disabled = run({"print-disabled", domain}, context, startable)) {
            state.overrides = overridesFromPrintDisabled(*disabled);
        }
    }

    std::vector<StartupItem> items;
    const PlistPass plists(context.plists);
    for (auto scope : startup_scope::allCases) scanFolder(scope, state, context, plists, items);
    const AutostartEntries::Context autostart{.folders = context.folders,
                                              .session = context.session,
                                              .processes = context.processes,
                                              .userID = context.identity.effectiveUserID(),
                                              .locale = context.locale};
    for (auto& item : AutostartEntries::scan(autostart)) items.push_back(std::move(item));
    const UserUnits::Context units{.runner = context.runner,
                                   .systemctl = context.systemctl,
                                   .folders = context.folders,
                                   .timeoutSeconds = context.timeoutSeconds,
                                   .changeTimeoutSeconds = context.timeoutSeconds,
                                   .stopTimeoutSeconds = context.timeoutSeconds};
    for (auto& item : UserUnits::scan(units)) items.push_back(std::move(item));
    std::stable_sort(items.begin(), items.end(), [](const StartupItem& a, const StartupItem& b) {
        if (a.scope != b.scope) return startup_scope::order(a.scope) < startup_scope::order(b.scope);
        return labelBefore(a.label, b.label);
    });
    return items;
}

StartupScanner::Owner StartupScanner::ownerInfo(std::string_view program, std::string_view label,
                                                const Context& context) {
    const std::string hay = text::lowercased(std::string(label) + " " + std::string(program));
    const auto programPath = [&]() -> std::optional<std::string> {
        if (program.empty()) return std::nullopt;
        return std::string(program);
    };
    for (const auto& maker : knownMakers) {
        if (hay.find(maker.needle) == std::string::npos) continue;
        if (maker.fixedPath.empty()) return {std::string(maker.name), programPath()};
        return {std::string(maker.name), std::string(maker.fixedPath)};
    }
    if (const auto app = program.find(".app/"); app != std::string_view::npos) {
        const std::string bundle = std::string(program.substr(0, app)) + ".app";
        return {bundleDisplayName(bundle, context), bundle};
    }
    if (program.starts_with("/opt/homebrew/") || program.starts_with("/usr/local/Cellar/")) {
        return {"Homebrew", std::string(program)};
    }
    if (startup_item::isSystemPath(program) || label.starts_with("com.apple.")) {
        return {"macOS", std::string(program)};
    }
    if (!program.empty()) return {startup_item::lastPathComponent(program), std::string(program)};
    return {"\u2014", std::nullopt};
}

std::unordered_map<std::string, int32_t> StartupScanner::pidsFromList(std::string_view output) {
    PIDMap pids;
    for (auto line : text::nonEmptyLines(output)) {
        const auto fields = text::split(line, '\t');
        if (fields.size() < 3) continue;
        // "-" (not running), an empty field and the header do not read as numbers.
        if (auto pid = text::parseInt32(fields[0])) pids[std::string(fields[2])] = *pid;
    }
    return pids;
}

std::unordered_set<std::string> StartupScanner::disabledFromPrintDisabled(std::string_view output) {
    LabelSet labels;
    for (const auto& [label, disabled] : overridesFromPrintDisabled(output)) {
        if (disabled) labels.insert(label);
    }
    return labels;
}

std::unordered_map<std::string, bool> StartupScanner::overridesFromPrintDisabled(std::string_view output) {
    OverrideMap overrides;
    for (auto line : text::nonEmptyLines(output)) {
        const bool disabled = line.find("=> disabled") != std::string_view::npos;
        if (!disabled && line.find("=> enabled") == std::string_view::npos) continue;
        const auto first = line.find('"');
        const auto last = line.rfind('"');
        if (first == std::string_view::npos || first >= last) continue;
        overrides[std::string(line.substr(first + 1, last - first - 1))] = disabled;
    }
    return overrides;
}

std::optional<std::string> StartupScanner::run(const std::vector<std::string>& arguments, const Context& context,
                                               bool& started) {
    CommandRequest request;
    request.program = context.launchctl;
    request.arguments = arguments;
    request.timeoutSeconds = context.timeoutSeconds;
    request.captureError = false;
    CommandResult result = context.runner.run(request);
    started = result.started;
    // Not started, timed out, killed or a nonzero exit: no answer at all.
    if (!result.succeeded() || !text::isValidUTF8(result.output)) return std::nullopt;
    return std::move(result.output);
}

}  // namespace quarn
