/*
 * Implements LoginSession with two kinds of entry: a systemd user unit, driven through `systemctl
 * --user` by the injected CommandRunner, and an XDG autostart desktop entry, which it starts
 * directly as a detached process. write prefers a unit when the user's service manager answers and
 * the program can be written as one, and otherwise falls back to an autostart entry. entries finds
 * whichever files exist for a label, and start, stop, remove, isActive and lastExit act on a
 * LoginEntry, with only service units going through systemctl. The runner and systemctl path are
 * fixed at construction, and system() shares one instance built from the build configuration.
 */
#include "platform/LoginSession.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "BuildConfig.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "platform/linux/DetachedStart.h"
#include "platform/linux/LoginEntryText.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

// A systemctl run that takes longer than this counts as failed.
constexpr double systemctlTimeoutSeconds = 10.0;
// Entries are a few hundred bytes; anything far larger is not ours to parse.
constexpr uint64_t entryMaxBytes = 64 * 1024;

class SystemdOrAutostart final : public LoginSession {
public:
    // runner_ is held by reference, so the runner must outlive this object; system() passes
    // CommandRunner::system().
    SystemdOrAutostart(const CommandRunner& runner, std::string systemctlPath)
        : runner_(runner), systemctlPath_(std::move(systemctlPath)) {}

    std::vector<LoginEntry> entries(const Folders& folders, const std::string& label) const override {
        std::vector<LoginEntry> found;
        const fsys::path unit = folders.userSystemdUnits() / login_entry::unitFileName(label);
        const fsys::path desktop = folders.userAutostart() / login_entry::desktopFileName(label);
        for (const auto& [kind, path] : {std::pair{LoginEntry::Kind::serviceUnit, unit},
                                         std::pair{LoginEntry::Kind::autostart, desktop}}) {
            std::error_code error;
            // symlink_status does not follow links, so a dangling symlink still counts as a
            // present entry; a path that does not exist is skipped.
            if (!fsys::exists(fsys::symlink_status(path, error))) continue;
            LoginEntry entry{kind, path, {}};
            // When the read yields nothing, the entry is still reported, with no arguments.
            if (const auto text = fs::readRegularFile(path, entryMaxBytes)) {
                entry.arguments = kind == LoginEntry::Kind::serviceUnit ? login_entry::unitCommand(*text)
                                                                          : login_entry::desktopEntryCommand(*text);
            }
            found.push_back(std::move(entry));
        }
        return found;
    }

    std::variant<LoginEntry, LoginFailure> write(const Folders& folders, const LoginProgram& program,
                                                 std::optional<LoginEntry::Kind> kind) const override {
        std::optional<std::string> text;  // a unit's where one can be written, else an autostart entry's
        // Asking for autostart skips the manager probe, and asking for serviceUnit turns an
        // unreachable manager into a manager failure. With no kind, or when unitText refuses the
        // program, the autostart format is tried instead.
        if (kind != LoginEntry::Kind::autostart) {
            const auto unreachable = unreachableManager();
            if (unreachable && kind == LoginEntry::Kind::serviceUnit) {
                return LoginFailure{LoginFailure::Step::manager, {}, {}, *unreachable};
            }
            if (!unreachable) text = login_entry::unitText(program);
        }
        const bool unit = text.has_value();
        if (!unit) text = login_entry::desktopEntryText(program);
        const fsys::path folder = unit ? folders.userSystemdUnits() : folders.userAutostart();
        const fsys::path path = folder / (unit ? login_entry::unitFileName(program.label)
                                               : login_entry::desktopFileName(program.label));
        // Here every tried format refused the program; the failure names the program path, and
        // refused carries the disputed character only when the path is UTF-8 and holds no control
        // character.
        if (!text) {
            const std::string programPath = program.arguments.empty() ? std::string() : program.arguments[0];
            // A control character is named as such; else the character
            // that the readers of autostart entries do not agree on.
            const bool control = std::any_of(programPath.begin(), programPath.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            });
            std::string refused;
            if (const char unsafe = login_entry::autostartUnsafeCharacter(programPath);
                unsafe != 0 && !control && text::isValidUTF8(programPath)) {
                refused = std::string(1, unsafe);
            }
            return LoginFailure{LoginFailure::Step::program, programPath,
                                std::make_error_code(std::errc::invalid_argument), refused};
        }
        std::error_code error;
        // The folder and any missing parents are created before the file is replaced atomically
        // with mode 0644.
        fsys::create_directories(folder, error);
        if (error) return LoginFailure{LoginFailure::Step::folder, folder, error, {}};
        if (const auto failure = fs::writeFileAtomicallyReporting(path, *text, 0644)) {
            return LoginFailure{LoginFailure::Step::write, path, failure, {}};
        }
        return LoginEntry{unit ? LoginEntry::Kind::serviceUnit : LoginEntry::Kind::autostart, path, program.arguments};
    }

    std::optional<LoginFailure> start(const LoginEntry& entry, const LoginProgram& program) const override {
        if (entry.kind == LoginEntry::Kind::autostart) {
            // An autostart entry is started at once as a detached process with the program's
            // environment and output file; no systemctl is involved.
            const DetachedStart started = startDetached(program.arguments, program.environment, program.outputFile);
            if (started.started) return std::nullopt;
            return startFailure(program.arguments.empty() ? std::string() : program.arguments[0], started.error);
        }
        // The manager reads the new file first, then enables it for every
        // login and starts it now.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"daemon-reload"}, {"enable", "--now", unitName(entry)}}) {
            const CommandResult result = systemctl(arguments);
            if (result.succeeded()) continue;
            std::string command = "systemctl --user";
            for (const auto& argument : arguments) command += " " + argument;
            // The first failing step ends the sequence, with a message such as "systemctl --user
            // daemon-reload: exit status 1".
            return startFailure(command, describe(result));
        }
        return std::nullopt;
    }

    void stop(const LoginEntry& entry) const override {
        // Only units can be stopped, and systemctl's result is ignored; an autostart program is
        // left running.
        if (entry.kind == LoginEntry::Kind::serviceUnit) systemctl({"stop", unitName(entry)});
    }

    void remove(const LoginEntry& entry) const override {
        const bool unit = entry.kind == LoginEntry::Kind::serviceUnit;
        // disable runs while the unit file still exists; its success decides between a
        // daemon-reload and removing the wants link by hand below, and file removal errors are
        // ignored.
        const bool disabled = unit && systemctl({"disable", unitName(entry)}).succeeded();
        std::error_code error;
        fsys::remove(entry.path, error);
        if (!unit) return;
        if (disabled) {
            systemctl({"daemon-reload"});
            return;
        }
        // Where the manager cannot be reached (su -, ssh), the link that
        // enabled the unit at login goes with it, so that the next login
        // finds no link to a unit that is gone.
        const fsys::path wants = entry.path.parent_path() / "default.target.wants" / entry.path.filename();
        if (fsys::is_symlink(fsys::symlink_status(wants, error))) fsys::remove(wants, error);
    }

    bool isActive(const LoginEntry& entry) const override {
        if (entry.kind != LoginEntry::Kind::serviceUnit) return false;
        // is-active --quiet answers only through its exit status, so success alone means active.
        return systemctl({"is-active", "--quiet", unitName(entry)}).succeeded();
    }

    std::optional<UnitExit> lastExit(const LoginEntry& entry) const override {
        if (entry.kind != LoginEntry::Kind::serviceUnit) return std::nullopt;
        const CommandResult result =
            systemctl({"show", "--property=Result,ExecMainCode,ExecMainStatus", "--", unitName(entry)});
        // A failed run or output that is not UTF-8 gives nullopt, as unitExit does for lines it
        // cannot read.
        if (!result.succeeded() || !text::isValidUTF8(result.output)) return std::nullopt;
        return login_entry::unitExit(result.output);
    }

private:
    static std::string unitName(const LoginEntry& entry) { return entry.path.filename().string(); }

    static LoginFailure startFailure(const std::string& what, const std::string& why) {
        LoginFailure failure;
        failure.step = LoginFailure::Step::start;
        // An empty reason leaves just the command or the program path.
        failure.detail = why.empty() ? what : what + ": " + why;
        return failure;
    }

    // The tool's own words, else how it ended.
    static std::string describe(const CommandResult& result) {
        // Tried in this order: the launch error, then trimmed UTF-8 output (stderr is merged in),
        // then the timeout text, then the exit status.
        if (!result.started) return result.startError;
        const std::string_view said = text::trim(result.output);
        if (!said.empty() && text::isValidUTF8(said)) return std::string(said);
        if (result.timedOut) return fs::errorText(ETIMEDOUT);
        return "exit status " + std::to_string(result.status);
    }

    // Absent when the user's service manager answers (it has a version to
    // tell); else why not, in the tool's words.
    std::optional<std::string> unreachableManager() const {
        const CommandResult result = systemctl({"show", "--property=Version"});
        // Success alone is not enough: the output must start with Version=, or else its text
        // becomes the reason the manager is unreachable.
        if (result.succeeded() && text::trim(result.output).starts_with("Version=")) return std::nullopt;
        return describe(result);
    }

    CommandResult systemctl(std::vector<std::string> arguments) const {
        // --user is prepended to every call so that each one targets the per-user manager, and
        // output is merged so that describe can quote the tool's error text.
        arguments.insert(arguments.begin(), "--user");
        CommandRequest request;
        request.program = systemctlPath_;
        request.arguments = std::move(arguments);
        request.timeoutSeconds = systemctlTimeoutSeconds;
        request.mergeOutput = true;
        return runner_.run(request);
    }

    const CommandRunner& runner_;
    std::string systemctlPath_;
};

}  // namespace

const LoginSession& LoginSession::system() {
    static const SystemdOrAutostart session(CommandRunner::system(), build::systemctlPath);
    return session;
}

std::unique_ptr<LoginSession> LoginSession::make(const CommandRunner& runner, std::string systemctlPath) {
    return std::make_unique<SystemdOrAutostart>(runner, std::move(systemctlPath));
}

}  // namespace quarn
