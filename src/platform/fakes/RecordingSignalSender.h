// Records signals instead of sending them; answers from a table.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/SignalSender.h"

namespace quarn {

class RecordingSignalSender final : public SignalSender {
public:
    int send(int32_t pid, ProcessSignal signal) const override {
        std::lock_guard lock(mutex_);
        sent_.emplace_back(pid, signal);
        if (auto it = signalAnswers_.find({pid, signal}); it != signalAnswers_.end()) return it->second;
        auto it = answers_.find(pid);
        return it == answers_.end() ? defaultAnswer_ : it->second;
    }

    // What send() returns for `pid` (0 success, else an error number).
    void answer(int32_t pid, int error) {
        std::lock_guard lock(mutex_);
        answers_[pid] = error;
    }
    // What send() returns for `signal` to `pid`, over the answer for the PID.
    void answer(int32_t pid, ProcessSignal signal, int error) {
        std::lock_guard lock(mutex_);
        signalAnswers_[{pid, signal}] = error;
    }
    void answerByDefault(int error) { defaultAnswer_ = error; }

    std::vector<std::pair<int32_t, ProcessSignal>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int32_t, ProcessSignal>> sent_;
    std::map<int32_t, int> answers_;
    std::map<std::pair<int32_t, ProcessSignal>, int> signalAnswers_;
    int defaultAnswer_ = 0;
};

}  // namespace quarn
