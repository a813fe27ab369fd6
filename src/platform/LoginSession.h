// A program of ours that the user's session starts at each login, and that
// can be started, stopped and asked about now. Linux answers with a systemd
// user unit where the user's service manager answers, else with an XDG
// autostart entry; both live below the settings folder of `Folders`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/CommandRunner.h"
#include "platform/Folders.h"

namespace quarn {

// What the session is asked to start.
struct LoginProgram {
    std::string label;                    // names the entry: its file name without the extension
    std::string title;                    // a short name session tools show
    std::vector<std::string> arguments;   // the program's absolute path, then its arguments
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the program
    std::filesystem::path outputFile;     // where a program started at once appends its output
};

// An entry on disk.
struct LoginEntry {
    enum class Kind {
        serviceUnit,  // a service the user's service manager starts and restarts after a failure
        autostart,    // a desktop entry the desktop session starts once at login
    };
    Kind kind = Kind::autostart;
    std::filesystem::path path;           // the entry's file
    std::vector<std::string> arguments;   // what it starts, read back from the file; empty when unreadable
};

// How the last run of a unit's program ended, as its service manager tells.
struct UnitExit {
    bool signalled = false;  // ended by a signal (`number` is the signal), else exited (`number` is its status)
    int32_t number = 0;
    std::string result;      // the manager's word for the outcome: "exit-code", "signal", "start-limit-hit", ...
    friend bool operator==(const UnitExit&, const UnitExit&) = default;
};

// A step that failed, with what the caller needs to say so.
struct LoginFailure {
    enum class Step {
        folder,   // the entry's folder could not be made (`path`, `error`)
        write,    // the entry could not be written (`path`, `error`)
        start,    // the program could not be started now (`detail`)
        manager,  // a service unit was asked for and the user's service manager does not answer here (`detail`)
        program,  // no entry of either kind can start a program from its path (`path`: the program;
                  // `detail`: a character that autostart readers take differently, else empty
                  // for a control character or text that is not UTF-8)
    };
    Step step = Step::write;
    std::filesystem::path path;
    std::error_code error;
    std::string detail;  // the tool's or the system's words
};

class LoginSession {
public:
    virtual ~LoginSession() = default;

    // The entries for `label` that exist, a service unit before an autostart entry.
    virtual std::vector<LoginEntry> entries(const Folders& folders, const std::string& label) const = 0;
    // Writes the entry for `program` under a temporary name and renames it
    // into place, making its folder when missing: a service unit where the
    // user's service manager answers and systemd starts a program from its
    // path, else an autostart entry. With `kind`, that kind is kept: an
    // autostart entry even where a manager answers; a service unit only
    // where the manager answers (else nothing is written: a unit is never
    // replaced behind the back of a manager this session cannot reach),
    // and an autostart entry instead only for a path no unit can start.
    std::variant<LoginEntry, LoginFailure> write(const Folders& folders, const LoginProgram& program) const {
        return write(folders, program, std::nullopt);
    }
    virtual std::variant<LoginEntry, LoginFailure> write(const Folders& folders, const LoginProgram& program,
                                                         std::optional<LoginEntry::Kind> kind) const = 0;
    // Starts the entry's program now: the service manager enables and starts
    // a unit; an autostart program is started in a session of its own,
    // detached from the caller. Absent when it started.
    virtual std::optional<LoginFailure> start(const LoginEntry& entry, const LoginProgram& program) const = 0;
    // Asks the service manager to stop a unit; an autostart entry has no
    // manager, so its process is the caller's to end. Failures are ignored.
    virtual void stop(const LoginEntry& entry) const = 0;
    // Disables a unit and deletes the entry's file. Failures are ignored.
    virtual void remove(const LoginEntry& entry) const = 0;
    // Whether the service manager runs the unit now; false for an autostart entry.
    virtual bool isActive(const LoginEntry& entry) const = 0;
    // How the last run of a unit's program ended. Absent for an autostart
    // entry (no manager watches it), for a program that has not ended,
    // and when the manager does not answer.
    virtual std::optional<UnitExit> lastExit(const LoginEntry& entry) const = 0;

    // The session of this machine, asking its service manager through the
    // build's fixed `systemctl`.
    static const LoginSession& system();
    // The same over another runner and program path, for tests.
    static std::unique_ptr<LoginSession> make(const CommandRunner& runner, std::string systemctlPath);
};

}  // namespace quarn
