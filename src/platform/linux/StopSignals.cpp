#include "platform/StopSignals.h"

#include <csignal>
#include <pthread.h>

namespace quarn::stop_signals {
namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void blockAndIgnoreHangUp() {
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGHUP, SIG_IGN);
}

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

int waitForStop() {
    const sigset_t set = stopSet();
    while (true) {
        int number = 0;
        // sigwait only fails for an invalid set; try again rather than
        // report a stop nobody asked for.
        if (sigwait(&set, &number) == 0) return number;
    }
}

}  // namespace quarn::stop_signals
