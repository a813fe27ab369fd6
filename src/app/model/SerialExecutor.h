// One dedicated thread that runs its jobs one at a time, first in first
// out: the live sampler's and the history loader's home. Everything those
// two own is touched only from this thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/model/Executor.h"

namespace quarn {

class SerialExecutor final : public Executor {
public:
    // `name` names the thread (as seen by debuggers); `threadStart`, when
    // given, runs first on the new thread (such as crash capture's
    // per-thread set-up).
    explicit SerialExecutor(std::string name, std::function<void()> threadStart = {});
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(Job job) override;
    bool shutdown(std::chrono::milliseconds wait) override;

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the thread, which may outlive an abandoned shutdown
};

}  // namespace quarn
