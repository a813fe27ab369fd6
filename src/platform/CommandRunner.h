// Runs an external program: an argument vector (never a shell), stdin from
// /dev/null, the environment this process was started with
// (ChildEnvironment.h), output drained while the child runs, an optional
// time-out.
// The child leads a process group of its own. Once it has exited, its pipes
// are read for half a second more (something it left running may still hold
// them), and whatever is left in its group is killed: a run leaves nothing
// behind. A program meant to outlive the run has to start a session of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct CommandRequest {
    std::string program;                    // absolute path of the program
    std::vector<std::string> arguments;     // arguments after the program name
    std::optional<double> timeoutSeconds;   // absent: wait as long as the child runs
    bool mergeOutput = false;               // true: stderr goes into `output` too
    bool captureError = true;               // false: stderr goes to /dev/null (ignored when merged)
    double killGraceSeconds = 1.0;          // after a time-out: SIGTERM, this long, then SIGKILL
};

struct CommandResult {
    bool started = false;      // false: the program could not be started (see startError)
    std::string startError;    // the system's text for a start failure
    int status = -1;           // exit status; -1 when not started or ended by a signal
    int signal = 0;            // the signal that ended the child, 0 when it exited
    bool timedOut = false;     // the time-out expired and the child was terminated
    std::string output;        // standard output (and standard error when merged)
    std::string error;         // standard error when captured separately

    // Started, exited by itself with status 0 and not timed out.
    bool succeeded() const { return started && !timedOut && signal == 0 && status == 0; }
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const CommandRequest& request) const = 0;

    // The runner that starts real programs.
    static const CommandRunner& system();
};

}  // namespace quarn
