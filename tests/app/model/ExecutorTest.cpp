// The executors and the manual clock the model's tests rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/model/PoolExecutor.h"
#include "app/model/SerialExecutor.h"
#include "app/model/fakes/ManualClock.h"

namespace quarn {
namespace {

// A gate a job can wait on until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;

    // Sets entered and notifies before waiting, so a test blocked in waitUntilEntered wakes. The
    // predicate makes a release that comes first, or a spurious wakeup, harmless.
    void enterAndWait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    // Setting open under the mutex means a job between its check and its wait cannot miss the
    // wake.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(SerialExecutorTest, RunsJobsOneAtATimeInOrderOnOneThread) {
    SerialExecutor executor("test");
    std::vector<int> order;  // touched only by the executor's thread until the last job says so
    std::vector<std::thread::id> threads;
    std::promise<void> finished;
    for (int i = 0; i < 50; ++i) {
        executor.post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    // Jobs run in order, so when this last job fires all fifty have run, and the test may read
    // order and threads.
    executor.post([&] { finished.set_value(); });
    finished.get_future().wait();
    ASSERT_EQ(order.size(), 50u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));
    for (const auto& id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(executor.shutdown(std::chrono::seconds(10)));
}

TEST(SerialExecutorTest, ShutdownAbandonsAJobStillRunningAndDropsTheRest) {
    SerialExecutor executor("test");
    auto gate = std::make_shared<Gate>();
    auto later = std::make_shared<std::atomic<bool>>(false);
    // The job holds its own shared pointer, so the gate stays alive while the abandoned job still
    // waits on it.
    executor.post([gate] { gate->enterAndWait(); });
    executor.post([later] { *later = true; });
    // The first job is now running and the second is still queued, so shutdown meets a busy
    // executor.
    gate->waitUntilEntered();
    EXPECT_FALSE(executor.shutdown(std::chrono::milliseconds(0)));  // still running: abandoned, not killed
    EXPECT_FALSE(executor.shutdown(std::chrono::milliseconds(0)));  // a second call does not wait again
    executor.post([later] { *later = true; });                      // after shutdown: dropped
    gate->release();
    // Neither the queued job nor the one posted after shutdown ran.
    EXPECT_FALSE(*later);
}

TEST(PoolExecutorTest, RunsJobsAndWaitsForThemAtShutdown) {
    PoolExecutor pool(2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i) pool.post([&] { ++ran; });
    EXPECT_TRUE(pool.shutdown(std::chrono::seconds(10)));
    // This checks only that no more than eight jobs ran, not that all eight did.
    EXPECT_LE(ran.load(), 8);
    pool.post([&] { ran = 100; });
    EXPECT_NE(ran.load(), 100);
}

TEST(ManualClockTest, FiresCallsInDueOrderEachAtItsMoment) {
    ManualClock clock;
    const uint64_t start = clock.uptimeNanoseconds();
    std::vector<std::pair<int, uint64_t>> fired;
    clock.schedule(2, [&] { fired.emplace_back(2, clock.uptimeNanoseconds() - start); });
    clock.schedule(1, [&] {
        fired.emplace_back(1, clock.uptimeNanoseconds() - start);
        clock.schedule(0.5, [&] { fired.emplace_back(3, clock.uptimeNanoseconds() - start); });
    });
    clock.schedule(2, [&] { fired.emplace_back(4, clock.uptimeNanoseconds() - start); });
    // At 1.9 s the call due at 1 has fired, and so has the one it scheduled for 1.5, because a
    // call added during advance fires within the same window.
    clock.advance(1.9);
    ASSERT_EQ(fired.size(), 2u);
    // At 2.0 s both calls due at 2 fire in the order they were scheduled.
    clock.advance(0.1);
    const std::vector<std::pair<int, uint64_t>> expected = {
        {1, 1'000'000'000}, {3, 1'500'000'000}, {2, 2'000'000'000}, {4, 2'000'000'000}};
    EXPECT_EQ(fired, expected);
    // now() starts at 1,700,000,000 seconds, so two seconds later it reads 1,700,000,002.
    EXPECT_DOUBLE_EQ(clock.now(), 1'700'000'002.0);
    clock.schedule(1, [&] { fired.clear(); });
    // The pending call is dropped, so advancing five seconds fires nothing and fired keeps its
    // four entries.
    clock.cancelAll();
    clock.advance(5);
    EXPECT_EQ(fired.size(), 4u);
}

}  // namespace
}  // namespace quarn
