// Where the model's work runs. A job is a plain function; whatever it needs
// it captures by value (or by shared pointer), so a job never reaches back
// into the model object itself. Results go back to the GUI thread through
// the model's own delivery, never through the executor.
#pragma once

#include <chrono>
#include <functional>

namespace quarn {

class Executor {
public:
    using Job = std::function<void()>;

    virtual ~Executor() = default;

    // Queues `job`. A serial executor runs its jobs one at a time in the
    // order they were posted; a pool may run them side by side. After
    // shutdown() a post is dropped.
    virtual void post(Job job) = 0;

    // Takes no more jobs, drops the queued ones and waits at most `wait`
    // for the running ones to finish. True when nothing is left running.
    // A job still running after the wait is abandoned, never killed: it
    // ends on its own while the program goes on (or exits).
    virtual bool shutdown(std::chrono::milliseconds wait) = 0;
};

}  // namespace quarn
