// A command runner that answers from a handler and records every request.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/CommandRunner.h"

namespace quarn {

class FakeCommandRunner final : public CommandRunner {
public:
    using Handler = std::function<CommandResult(const CommandRequest&)>;

    FakeCommandRunner() = default;
    explicit FakeCommandRunner(Handler handler) : handler_(std::move(handler)) {}

    // Records the request and copies the handler under the lock, then calls the copy outside it,
    // so a handler that itself calls run, requests or setHandler does not deadlock, and a
    // concurrent setHandler leaves this call on the old handler.
    CommandResult run(const CommandRequest& request) const override {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            handler = handler_;
        }
        if (handler) return handler(request);
        // With no handler, as after the default constructor, every request answers as a command
        // that never started.
        return notStarted();
    }

    void setHandler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<CommandRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Canned results.
    static CommandResult exited(int status, std::string output, std::string error = {}) {
        // Only the fields set here differ from a default CommandResult, so an exited result
        // carries no start error and no timeout.
        CommandResult result;
        result.started = true;
        result.status = status;
        result.output = std::move(output);
        result.error = std::move(error);
        return result;
    }
    static CommandResult notStarted(std::string text = "No such file or directory") {
        CommandResult result;
        result.startError = std::move(text);
        return result;
    }
    static CommandResult timedOut(std::string output = {}) {
        CommandResult result;
        result.started = true;
        result.timedOut = true;
        result.signal = 15;
        result.output = std::move(output);
        return result;
    }

private:
    mutable std::mutex mutex_;
    // Mutable so that the const run can append to it; requests() hands back a copy taken under the
    // lock.
    mutable std::vector<CommandRequest> requests_;
    Handler handler_;
};

}  // namespace quarn
