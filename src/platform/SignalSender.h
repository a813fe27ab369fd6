// Sends signals to processes. Code that stops, pauses or probes processes
// takes a SignalSender so tests can record instead of signalling.
#pragma once

#include <cstdint>

namespace quarn {

enum class ProcessSignal : int32_t {
    probe = 0,      // signal 0: is the process there and may we signal it
    terminate = 1,  // SIGTERM
    kill = 2,       // SIGKILL
    stop = 3,       // SIGSTOP
    resume = 4,     // SIGCONT
};

class SignalSender {
public:
    virtual ~SignalSender() = default;
    // 0 on success, else the system's error number (ESRCH, EPERM ...).
    virtual int send(int32_t pid, ProcessSignal signal) const = 0;

    static const SignalSender& system();
};

// Error numbers callers compare against, without the OS headers.
namespace signal_errors {
int noSuchProcess();    // ESRCH
int notPermitted();     // EPERM
}  // namespace signal_errors

}  // namespace quarn
