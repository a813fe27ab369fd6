#include "app/model/PoolExecutor.h"

#include <QThreadPool>

#include <utility>

namespace quarn {

PoolExecutor::PoolExecutor(int maxThreads, std::function<void()> jobStart)
    : pool_(std::make_unique<QThreadPool>()), jobStart_(std::move(jobStart)) {
    pool_->setMaxThreadCount(maxThreads);
}

PoolExecutor::~PoolExecutor() { shutdown(std::chrono::milliseconds(2000)); }

void PoolExecutor::post(Job job) {
    if (stopped_ || !pool_) return;
    if (!jobStart_) return pool_->start(std::move(job));
    pool_->start([start = jobStart_, job = std::move(job)] {
        start();
        job();
    });
}

bool PoolExecutor::shutdown(std::chrono::milliseconds wait) {
    stopped_ = true;
    if (!pool_) return true;
    pool_->clear();
    if (pool_->waitForDone(static_cast<int>(wait.count()))) {
        pool_.reset();
        return true;
    }
    // A job still runs (a program that has not reached its time-out): the
    // pool's destructor would wait for it, so the pool is left to its threads.
    static_cast<void>(pool_.release());
    return false;
}

}  // namespace quarn
