// A small pool of threads for work that may run side by side: process
// actions, installs, scans. Jobs start in the order they were posted as
// threads become free.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "app/model/Executor.h"

class QThreadPool;

namespace quarn {

class PoolExecutor final : public Executor {
public:
    // `jobStart`, when given, runs before every job on the pool's thread
    // (such as crash capture's per-thread set-up, which is cheap to repeat).
    explicit PoolExecutor(int maxThreads, std::function<void()> jobStart = {});
    ~PoolExecutor() override;
    PoolExecutor(const PoolExecutor&) = delete;
    PoolExecutor& operator=(const PoolExecutor&) = delete;

    void post(Job job) override;
    bool shutdown(std::chrono::milliseconds wait) override;

private:
    std::unique_ptr<QThreadPool> pool_;
    std::function<void()> jobStart_;
    std::atomic<bool> stopped_{false};  // set by shutdown(); later posts are dropped
};

}  // namespace quarn
