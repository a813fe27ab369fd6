// Lists what may start for this user and for the system: every property
// list in the five launchd folders, with its state (disabled, running) from
// launchctl and its owner; and on Linux the XDG autostart entries and the
// services of the user's systemd manager. Reads only; changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BuildConfig.h"
#include "kit/startup/StartupItem.h"
#include "kit/text/L10n.h"
#include "platform/CommandRunner.h"
#include "platform/DesktopSession.h"
#include "platform/Folders.h"
#include "platform/Identity.h"
#include "platform/ProcessSource.h"
#include "platform/PropertyList.h"

namespace quarn {

class StartupScanner {
public:
    // What a scan reads: the runner and program for launchctl, the property
    // lists, the real user ID for the launchd domain and the folders.
    struct Context {
        const CommandRunner& runner = CommandRunner::system();
        const PlistReader& plists = PlistReader::system();
        const Identity& identity = Identity::system();
        Folders folders = Folders::current();
        std::string launchctl = build::launchctlPath;
        // Each launchctl or systemctl run is ended after this long and then counts as no answer.
        double timeoutSeconds = 3.0;
        // The Linux sources: the session (its desktops and program search
        // path) and the processes tell which autostart entries start and
        // run; systemctl answers for the user's services (empty: not asked).
        DesktopSession session = DesktopSession::fromEnvironment();
        const ProcessSource& processes = ProcessSource::system();
        std::string systemctl = build::systemctlPath;
        // The locale of autostart entries' names: the app's language.
        std::string locale = L10n::isChinese() ? "zh_CN" : "";
    };

    // The owner of an item: its display name and, when known, where it lives.
    struct Owner {
        std::string name;
        std::optional<std::string> path;
        friend bool operator==(const Owner&, const Owner&) = default;
    };

    // Every item of the five folders, the autostart entries and the user's
    // services, sorted by scope, then by label without regard to letter case.
    // Never fails: a launchctl that cannot answer leaves every item not
    // running and only the files' own "Disabled" keys count; a systemctl
    // that cannot answer lists no services; unreadable folders and files are
    // skipped. Blocks for up to four time-outs plus the file reading.
    static std::vector<StartupItem> scan();
    static std::vector<StartupItem> scan(const Context& context);

    // Who owns a job with this program and label (the first matching rule
    // wins). Bundle names are read from the bundle's Info.plist below the
    // context's root folder.
    static Owner ownerInfo(std::string_view program, std::string_view label, const Context& context);

    // Label -> PID from the output of `launchctl list`; jobs that do not run are left out.
    static std::unordered_map<std::string, int32_t> pidsFromList(std::string_view output);
    // The labels that `launchctl print-disabled` reports as disabled.
    static std::unordered_set<std::string> disabledFromPrintDisabled(std::string_view output);
    // Every label that `launchctl print-disabled` names, with whether it is
    // disabled ("=> disabled") or enabled ("=> enabled"): launchd's own
    // switch, which wins over the property list's "Disabled" key.
    static std::unordered_map<std::string, bool> overridesFromPrintDisabled(std::string_view output);

private:
    // The output of one launchctl run; `started` tells whether the program could be started at all.
    static std::optional<std::string> run(const std::vector<std::string>& arguments, const Context& context,
                                          bool& started);
};

}  // namespace quarn
