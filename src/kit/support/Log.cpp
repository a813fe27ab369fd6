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
            std::atexit([] { Writer::shared().waitUntilEmpty(); });
            return created;
        }();
        return *writer;
    }

    void submit(PendingLine line) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(line));
            if (!started_) {
                started_ = true;
                std::thread([this] { loop(); }).detach();
            }
        }
        wake_.notify_one();
    }

    void waitUntilEmpty() {
        std::unique_lock lock(mutex_);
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
            lock.unlock();
            append(line);
            lock.lock();
            writing_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    static void append(const PendingLine& line) {
        std::error_code error;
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
    static std::atomic<bool> flag{Log::verboseFromEnvironment()};
    return flag;
}

void write(std::string_view level, std::string_view message) {
    std::string text = fmt::format("{} [{}] {}\n", Log::stamp(Clock::system().nowSeconds()), level,
                                   Log::escaped(message));
    Writer::shared().submit({Paths::agentLogURL(), std::move(text)});
}

}  // namespace

std::string Log::stamp(int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(unixSeconds)};
    const auto dayPoint = floor<days>(moment);
    const year_month_day date{dayPoint};
    const hh_mm_ss time{moment - dayPoint};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

bool Log::verboseFromEnvironment() {
    const char* value = std::getenv("QUARN_VERBOSE");
    return value != nullptr && std::string_view(value) == "1";
}

bool Log::isVerbose() { return verboseFlag().load(); }
void Log::setVerbose(bool verbose) { verboseFlag().store(verbose); }

void Log::info(std::string_view message) { write("INFO", message); }

void Log::debug(std::string_view message) {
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

std::string Log::escaped(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        const auto next = [&](std::size_t ahead) {
            return i + ahead < message.size() ? static_cast<unsigned char>(message[i + ahead]) : 0u;
        };
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", c);
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            // The C1 controls U+0080 to U+009F (U+0085 is a line break to some readers).
            out += fmt::format("\\u{:04x}", next(1));
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            // The line and paragraph separators U+2028 and U+2029.
            out += fmt::format("\\u{:04x}", 0x2000 + (next(2) - 0x80));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Log::flush() { Writer::shared().waitUntilEmpty(); }

}  // namespace quarn
