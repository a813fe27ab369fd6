/*
 * Formats log lines on the calling thread and hands them to one process-wide writer that appends
 * them to the agent log file in the order they were submitted. Every level goes through write(),
 * which stamps the line with the current UTC second and escapes the message, and submit() then
 * queues it, starting the background thread on the first line. One mutex guards the queue and the
 * writing_ flag together, so waitUntilEmpty(), used by flush() and at exit, returns only once no
 * line is queued or being appended. The verbose switch is an atomic that debug() reads, seeded
 * from the environment on first use.
 */
#include "kit/support/Log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "kit/support/ControlText.h"
#include "kit/support/Paths.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/StandardError.h"

namespace quarn {
namespace {

struct PendingLine {
    std::filesystem::path file;
    std::string text;
};

// The serial writer: one thread appends queued lines in submission order.
class Writer {
public:
    static Writer& shared() {
        // Never destroyed: lines logged during static destruction still land.
        static Writer* writer = [] {
            auto* created = new Writer();
            // Registered inside the initializer, so it runs once; at normal exit it drains the
            // queue, since the detached writer thread is stopped with the process and queued lines
            // would otherwise be lost.
            std::atexit([] { Writer::shared().waitUntilEmpty(); });
            return created;
        }();
        return *writer;
    }

    void submit(PendingLine line) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(line));
            // Started lazily under the lock, so only one writer thread is ever created; it is
            // detached because the writer is never destroyed.
            if (!started_) {
                started_ = true;
                std::thread([this] { loop(); }).detach();
            }
        }
        // Notified after the lock is released, so the woken writer does not at once block on the
        // mutex.
        wake_.notify_one();
    }

    void waitUntilEmpty() {
        std::unique_lock lock(mutex_);
        // Checking writing_ as well keeps a line that has been popped but not yet appended from
        // counting as done.
        idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            PendingLine line = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            // The lock is dropped for the file write, so callers can keep queueing while the
            // append runs.
            lock.unlock();
            append(line);
            lock.lock();
            writing_ = false;
            // Waiters are woken only when the queue has drained, not after each line.
            if (queue_.empty()) idle_.notify_all();
        }
    }

    static void append(const PendingLine& line) {
        std::error_code error;
        // The Logs folder may not exist yet; its error is ignored and the append is tried either
        // way.
        std::filesystem::create_directories(line.file.parent_path(), error);
        fs::appendToFile(line.file, line.text);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<PendingLine> queue_;
    bool started_ = false;
    bool writing_ = false;
};

std::atomic<bool>& verboseFlag() {
    // Initialized once, on the first read or set, from QUARN_VERBOSE.
    static std::atomic<bool> flag{Log::verboseFromEnvironment()};
    return flag;
}

void write(std::string_view level, std::string_view message) {
    // The stamp is taken here, on the caller's thread, so it is the time of the call rather than
    // of the append.
    std::string text = fmt::format("{} [{}] {}\n", Log::stamp(Clock::system().nowSeconds()), level,
                                   Log::escaped(message));
    Writer::shared().submit({Paths::agentLogURL(), std::move(text)});
}

}  // namespace

std::string Log::stamp(int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(unixSeconds)};
    // Flooring to days splits the instant into a date and a time of day, and flooring keeps
    // instants before 1970 on the right day: -1 gives 1969-12-31T23:59:59Z.
    const auto dayPoint = floor<days>(moment);
    const year_month_day date{dayPoint};
    const hh_mm_ss time{moment - dayPoint};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

bool Log::verboseFromEnvironment() {
    const char* value = std::getenv("QUARN_VERBOSE");
    // Any other value, such as "true" or "01", leaves verbose off.
    return value != nullptr && std::string_view(value) == "1";
}

bool Log::isVerbose() { return verboseFlag().load(); }
void Log::setVerbose(bool verbose) { verboseFlag().store(verbose); }

void Log::info(std::string_view message) { write("INFO", message); }

void Log::debug(std::string_view message) {
    // Checked before write(), so a quiet debug call does no formatting or queueing.
    if (!isVerbose()) return;
    write("DEBUG", message);
}

void Log::warn(std::string_view message) { write("WARN", message); }

void Log::error(std::string_view message) {
    write("ERROR", message);
    // Never waits: a pipe nobody reads must not hold up the caller (the
    // collector's tick), so a copy that cannot go out at once is dropped.
    // The log file gets the line either way.
    standard_error::writeWithoutWaiting(fmt::format("[quarn] {}\n", escaped(message)));
}

std::string Log::escaped(std::string_view message) { return control_text::escaped(message); }

void Log::flush() { Writer::shared().waitUntilEmpty(); }

}  // namespace quarn
