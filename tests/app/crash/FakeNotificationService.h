// A notification service for tests: answers at once, or holds every answer
// until the test releases it, so overlapping calls can be arranged.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "app/model/NotificationService.h"

namespace quarn::test {

class FakeNotificationService final : public NotificationService {
public:
    bool available = true;     // answer of checkAvailable
    bool granted = true;       // answer of requestAccess
    bool postSucceeds = true;  // answer of post
    bool holdAnswers = false;  // keep answers until release()

    int checks = 0;
    std::vector<NotificationContent> posts;

    void checkAvailable(Answer done) override {
        ++checks;
        answer(std::move(done), available);
    }
    void requestAccess(Answer done) override { answer(std::move(done), granted); }
    void post(const NotificationContent& content, Answer done) override {
        posts.push_back(content);
        answer(std::move(done), postSucceeds);
    }

    // Gives every held answer, including those asked for meanwhile.
    void release() {
        while (!held_.empty()) {
            auto next = std::move(held_.front());
            held_.erase(held_.begin());
            next();
        }
    }
    std::size_t heldAnswers() const { return held_.size(); }

private:
    void answer(Answer done, bool value) {
        if (!holdAnswers) {
            done(value);
            return;
        }
        held_.push_back([done = std::move(done), value] { done(value); });
    }

    std::vector<std::function<void()>> held_;
};

}  // namespace quarn::test
