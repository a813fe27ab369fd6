// An executor that runs nothing until told to: tests decide when queued
// work happens and in which order, so ordering cases need no sleeping.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "app/model/Executor.h"

namespace quarn {

class ManualExecutor final : public Executor {
public:
    void post(Job job) override {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        queue_.push_back(std::move(job));
        ++posted_;
    }

    bool shutdown(std::chrono::milliseconds) override {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            dropped.swap(queue_);
        }
        return true;
    }

    // Runs the oldest queued job; false when there was none.
    bool runOne() {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
        return true;
    }

    // Runs the newest queued job (one posted later finishing first); false when there was none.
    bool runNewest() {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            job = std::move(queue_.back());
            queue_.pop_back();
        }
        job();
        return true;
    }

    // Runs jobs until the queue is empty, jobs posted meanwhile included.
    std::size_t runAll() {
        std::size_t ran = 0;
        while (runOne()) ++ran;
        return ran;
    }

    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // Jobs posted since creation.
    std::size_t posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    bool isShutDown() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Job> queue_;
    std::size_t posted_ = 0;
    bool stopped_ = false;
};

}  // namespace quarn
