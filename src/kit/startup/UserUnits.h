// The services of the user's systemd manager, asked through
// `systemctl --user`: listed with their login state, whether they run and
// their main process, and enabled, disabled or stopped on request. Without
// a user manager (no systemd, or none for this session) the list is empty.
// systemctl reads the unit files; Quarn only reads its answers, and every
// unit name it passes back is checked and given as one argument after "--".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/startup/StartupItem.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"

namespace quarn {

class UserUnits {
public:
    struct Context {
        const CommandRunner& runner;
        std::string systemctl;           // the program; empty: there is no service manager to ask
        const Folders& folders;          // the user's folders tell the user's own units from the system's
        double timeoutSeconds = 3.0;     // each run that lists or reads state
        double changeTimeoutSeconds = 4.0;  // each enable or disable
        double stopTimeoutSeconds = 10.0;   // a stop, which waits for the service to end
    };

    // What `systemctl --user show` says of one unit.
    struct Unit {
        std::string id;             // "syncthing.service"
        std::string unitFileState;  // "enabled", "disabled", "static", "masked", ...
        std::string activeState;    // "active", "inactive", "failed", ...
        int32_t mainPID = 0;        // 0 when no process runs
        std::string program;        // the first command's program; empty when unknown
        std::string fragmentPath;   // the unit file
        std::string restart;        // "no", "on-failure", "always", ...
        std::string description = {};  // the unit's Description; empty when it has none
        friend bool operator==(const Unit&, const Unit&) = default;
    };

    // Every service unit file of the user's manager that can be started by
    // itself (not templates, aliases, generated or transient units), as
    // items sorted by nothing in particular. Empty when systemctl cannot be
    // started, does not answer in time or fails: then there is no manager.
    static std::vector<StartupItem> scan(const Context& context);

    // The lines of `list-unit-files --no-legend`: unit name and state, in order.
    static std::vector<std::pair<std::string, std::string>> parseUnitFiles(std::string_view output);
    // The blocks of `show`, one per unit (blocks without an Id are dropped).
    static std::vector<Unit> parseShow(std::string_view output);
    // The program of a `show` ExecStart value ("{ path=/usr/bin/x ; argv[]=... }"); empty when it names none.
    static std::string execStartProgram(std::string_view value);
    // The item of a unit; absent when its file is unknown (or masked to /dev/null).
    static std::optional<StartupItem> item(const Unit& unit, const Folders& folders);

    // `systemctl --user enable` or `disable` of the item's unit. Returns what
    // went wrong, localised; absent when systemctl did it.
    static std::optional<std::string> setEnabled(const StartupItem& item, bool enabled, const Context& context);
    // `systemctl --user stop` of the item's unit; the same answer.
    static std::optional<std::string> stop(const StartupItem& item, const Context& context);
    // The unit's file state as the manager reports it now; absent when it does not answer.
    static std::optional<std::string> unitFileState(const std::string& unit, const Context& context);

private:
    struct Run {
        bool done = false;   // started, exited 0 in time
        std::string output;  // standard output when done
        std::string error;   // what went wrong otherwise, localised
    };
    static Run run(std::vector<std::string> arguments, double timeout, const Context& context);
};

}  // namespace quarn
