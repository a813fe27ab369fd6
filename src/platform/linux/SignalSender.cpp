/*
 * Turns a platform-neutral ProcessSignal into a POSIX signal and delivers it with kill through one
 * process-wide SignalSender. Results are 0 on success or an errno value, and signal_errors gives
 * callers those values to compare against.
 */
#include "platform/SignalSender.h"

#include <cerrno>
#include <csignal>

namespace quarn {
namespace {

// probe maps to 0, which kill takes as a check that the process exists and may be signalled,
// without sending anything.
int systemSignal(ProcessSignal signal) {
    switch (signal) {
        case ProcessSignal::probe: return 0;
        case ProcessSignal::terminate: return SIGTERM;
        case ProcessSignal::kill: return SIGKILL;
        case ProcessSignal::stop: return SIGSTOP;
        case ProcessSignal::resume: return SIGCONT;
    }
    return 0;
}

class KillSender final : public SignalSender {
public:
    int send(int32_t pid, ProcessSignal signal) const override {
        // Never a process group or "every process": only one positive PID.
        if (pid <= 0) return ESRCH;
        // errno is read straight after the failed kill, before any other call can change it.
        return ::kill(pid, systemSignal(signal)) == 0 ? 0 : errno;
    }
};

}  // namespace

const SignalSender& SignalSender::system() {
    static const KillSender sender;
    return sender;
}

namespace signal_errors {
int noSuchProcess() { return ESRCH; }
int notPermitted() { return EPERM; }
}  // namespace signal_errors

}  // namespace quarn
