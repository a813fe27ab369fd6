// Changes whether a startup item starts at login and ends its running
// process: one of the user's LaunchAgents through launchctl in the user's
// GUI domain; an autostart entry through an override in the user's
// autostart folder; a user service through systemctl --user. Other launchd
// items are refused (they need administrator rights or are the system's
// own), and so are services without a login switch. A Linux change is read
// back afterwards and counts as failed unless it took. Every operation blocks.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "kit/control/ProcessController.h"
#include "kit/startup/StartupItem.h"
#include "platform/CommandRunner.h"
#include "platform/DesktopSession.h"
#include "platform/Folders.h"
#include "platform/Identity.h"

namespace quarn {

class StartupController {
public:
    // Why an operation did not happen. The description is what the user sees.
    class Failure : public std::exception {
    public:
        enum class Kind {
            launchctl,    // launchctl failed; the message is its error text or one of ours, localised
            notEditable,  // the item is not one of the user's LaunchAgents, or has no login switch
            failed,       // an autostart entry or a service did not change; the message says why, localised
        };

        static Failure launchctl(std::string message) { return Failure(Kind::launchctl, std::move(message)); }
        // Refuses a change of an item that cannot be changed here; its
        // text names what can, for the kind of item asked about.
        static Failure notEditable(StartupSource source = StartupSource::launchd) {
            return Failure(Kind::notEditable, {}, source);
        }
        static Failure failed(std::string message) { return Failure(Kind::failed, std::move(message)); }

        Kind kind() const { return kind_; }
        // Localised: the "not editable" text is looked up in the current language on every read.
        std::string description() const;
        const char* what() const noexcept override;

    private:
        Failure(Kind kind, std::string message, StartupSource source = StartupSource::launchd)
            : kind_(kind), message_(std::move(message)), source_(source) {}
        Kind kind_;
        std::string message_;
        StartupSource source_;
        mutable std::string what_;
    };

    // What the operations act through. The launchd domain uses the real user
    // ID; a quit goes through process control, which checks signals against
    // the effective one and reads processes through its environment.
    struct Context {
        const CommandRunner& runner = CommandRunner::system();
        const Identity& identity = Identity::system();
        const ProcessController& controller = ProcessController::system();
        std::string launchctl = build::launchctlPath;
        // Each launchctl run is ended after this long and counts as failed.
        double timeoutSeconds = 4.0;
        // Where autostart entries live and which session reads them; the
        // program that changes user services.
        Folders folders = Folders::current();
        DesktopSession session = DesktopSession::fromEnvironment();
        std::string systemctl = build::systemctlPath;
    };

    // How long a quit waits for the process to end before it kills it.
    static constexpr double quitWaitSeconds = 5.0;

    // Stops the agent now (whether or not it was loaded) and keeps it from
    // loading at the next login; an autostart entry or a service is only
    // kept from starting at the next login. Throws Failure.
    static void disable(const StartupItem& item);
    static void disable(const StartupItem& item, const Context& context);
    // Allows the agent to load at login and loads it now (an agent that is
    // already loaded stays as it is); an autostart entry or a service starts
    // again at the next login. Throws Failure.
    static void enable(const StartupItem& item);
    static void enable(const StartupItem& item, const Context& context);
    // Ends the item's running process through process control: SIGTERM, then
    // SIGKILL when it is still there after the wait. Does nothing when the
    // item has no PID, or when the PID now runs another program (the item's
    // process ended and its PID was reused since the scan). Refusals and
    // failed signals are thrown as ProcessActionError. A user service is
    // stopped through its manager (which would restart a killed one), a
    // failure thrown as Failure.
    static void quit(const StartupItem& item);
    static void quit(const StartupItem& item, const Context& context);

private:
    struct RunResult {
        int32_t status = -1;  // exit status; -1 when not started, timed out or killed
        std::string error;    // standard error trimmed, or our own description of the failure
    };
    static RunResult run(const std::vector<std::string>& arguments, const Context& context);
    // "gui/" + the real user ID, and a job in it: domain + "/" + label.
    static std::string domain(const Context& context);
    static std::string jobTarget(const StartupItem& item, const Context& context);
    // The Linux items' changes, read back afterwards.
    static void setEnabled(const StartupItem& item, bool enabled, const Context& context);
};

}  // namespace quarn
