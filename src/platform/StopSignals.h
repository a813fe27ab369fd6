// The signals that ask a background program to stop (SIGTERM, SIGINT),
// taken on a thread of the program's own instead of in a handler, so the
// stop is a plain function call and can never interrupt work half-way.
#pragma once

namespace quarn::stop_signals {

// Blocks the stop signals in the calling thread and ignores hang-up
// (SIGHUP) for the life of the process. Call it first in main, before any
// thread exists: every thread started later inherits the block, so a stop
// signal, even one sent during start-up, stays pending until waitForStop()
// takes it. Programs started later get the default handling back (the
// command runner resets it in the child).
void blockAndIgnoreHangUp();

// Ignores SIGPIPE for the life of the process: a write to a pipe or socket
// whose reader is gone (standard error of a closed terminal, a tool that
// quit early) then fails with an ordinary error instead of ending the
// program. Programs started later get the default handling back.
void ignoreBrokenPipe();

// Blocks the calling thread until a stop signal is pending, takes it and
// returns its number (15 for SIGTERM, 2 for SIGINT).
int waitForStop();

}  // namespace quarn::stop_signals
