#include "app/model/SerialExecutor.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace quarn {

struct SerialExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;      // a job arrived or stopping was set
    std::condition_variable finished;  // the thread left its loop
    std::deque<Job> queue;
    bool stopping = false;
    bool done = false;
    std::thread thread;
};


SerialExecutor::SerialExecutor(std::string name, std::function<void()> threadStart)
    : state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_, threadName = std::move(name), start = std::move(threadStart)] {
        if (start) start();
        QThread::currentThread()->setObjectName(QString::fromStdString(threadName));
        std::unique_lock lock(state->mutex);
        while (true) {
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            if (state->stopping) break;
            Job job = std::move(state->queue.front());
            state->queue.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what the job captured goes away outside the lock
            lock.lock();
        }
        state->done = true;
        state->finished.notify_all();
    });
}

SerialExecutor::~SerialExecutor() { shutdown(std::chrono::milliseconds(2000)); }

void SerialExecutor::post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->queue.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

bool SerialExecutor::shutdown(std::chrono::milliseconds wait) {
    std::deque<Job> dropped;
    bool done = false;
    {
        std::unique_lock lock(state_->mutex);
        // Joined or abandoned before: the wait was already spent once.
        if (!state_->thread.joinable()) return state_->done;
        state_->stopping = true;
        dropped.swap(state_->queue);
        state_->wake.notify_all();
        done = state_->finished.wait_for(lock, wait, [&] { return state_->done; });
    }
    dropped.clear();
    if (!state_->thread.joinable()) return done;
    if (done) {
        state_->thread.join();
    } else {
        // Its job is still running (a slow query, a hung read): leave it to
        // end on its own; the thread keeps its state alive.
        state_->thread.detach();
    }
    return done;
}

}  // namespace quarn
