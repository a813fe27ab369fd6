// A small pool of threads for work that may run side by side: process
// actions, installs, scans. Jobs start in the order they were posted as
// threads become free.
#pragma once

#include <atomic>
#include <memory>

#include "app/model/Executor.h"

class QThreadPool;

namespace quarn {

class PoolExecutor final : public Executor {
public:
    explicit PoolExecutor(int maxThreads);
    ~PoolExecutor() override;
    PoolExecutor(const PoolExecutor&) = delete;
    PoolExecutor& operator=(const PoolExecutor&) = delete;

    void post(Job job) override;
    bool shutdown(std::chrono::milliseconds wait) override;

private:
    std::unique_ptr<QThreadPool> pool_;
    std::atomic<bool> stopped_{false};  // set by shutdown(); later posts are dropped
};

}  // namespace quarn
