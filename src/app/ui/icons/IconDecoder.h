// The app's side of the icon worker (IconWorker.h): hands it the checked
// bytes of one icon file at a time and takes back the pixels, on a thread
// of its own (the one that starts the worker, which ends with it). The
// worker starts when the first icon needs it (or prepare() says icons are
// about to be asked for) and ends after a while idle;
// one that passes a limit, ends, says anything but a well-formed answer of
// the size asked for, or does not answer within the deadline refuses the
// icon in flight, and the next icon starts a new one. When none can start,
// icons are not drawn (for a pause, then a start is tried again): this
// process never decodes them itself.
// decode() may be called from any thread; calls are answered one at a time.
#pragma once

#include <QByteArray>
#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/ui/icons/IconWorker.h"

namespace quarn {

class HelperProcess;

class IconDecoder {
public:
    struct Limits {
        uint64_t memoryBytes = 256ULL * 1024 * 1024;    // the worker's headroom above its size once started
        int cpuSeconds = 2;                             // CPU time for each icon
        std::chrono::milliseconds deadline{5000};       // wall time for each icon, or for a start
        std::chrono::milliseconds idle{30000};          // an idle worker ends after this
        std::chrono::milliseconds restartPause{10000};  // after a worker that could not start
    };

    enum class Outcome {
        drawn,
        refused,      // a check or the decoder refused it
        ended,        // the worker ended while decoding it (a limit, a crash) or answered wrongly
        overdue,      // the deadline passed; the worker was ended
        unavailable,  // no worker could start: nothing was decided about the file
    };
    struct Decoded {
        QImage image;  // null unless drawn
        Outcome outcome = Outcome::refused;
    };

    // With the limits above.
    IconDecoder();
    explicit IconDecoder(Limits limits);
    ~IconDecoder();
    IconDecoder(const IconDecoder&) = delete;
    IconDecoder& operator=(const IconDecoder&) = delete;

    // The program's one decoder, with the limits above.
    static IconDecoder& shared();

    // The picture drawn by the worker into a square of `pixels` a side.
    Decoded decode(icon_worker::Kind kind, const QByteArray& bytes, int pixels);
    // Starts a worker now, without waiting for it, when none runs: icons
    // are about to be asked for (a view that draws them was made), and the
    // first need not wait for the start.
    void prepare();
    // How many workers were started so far.
    int workersStarted() const;

private:
    struct Job {
        icon_worker::Kind kind;
        QByteArray bytes;
        int pixels = 0;
    };

    void serve();
    Decoded run(const Job& job);
    // Starts a worker when none runs, unless a start failed a moment ago; whether one runs.
    bool ensureWorker();
    // A new worker, once it said it is ready; null when none could start.
    std::unique_ptr<HelperProcess> startWorker();
    // Ends the worker: `Outcome::ended` when it had ended by itself, else overdue.
    Outcome endWorker();

    const Limits limits_;
    std::mutex callers_;  // one decode at a time
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the thread: a job, or the end
    std::condition_variable done_;  // the caller: the answer
    std::optional<Job> job_;
    std::optional<Decoded> answer_;
    bool stopping_ = false;
    bool prepare_ = false;
    int started_ = 0;
    // The thread's own.
    std::unique_ptr<HelperProcess> worker_;
    std::chrono::steady_clock::time_point pausedUntil_{};
    std::thread thread_;  // last: started once the rest is ready
};

}  // namespace quarn
