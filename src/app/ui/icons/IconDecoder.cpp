/*
 * Decodes icons by handing each request to a separate helper process, with one background thread
 * in between. decode() puts the job in the single job_ slot under mutex_, wakes the thread through
 * wake_ and waits on done_ until answer_ is filled. serve() owns the worker: it starts it on
 * demand or on prepare(), ends it after the idle time, and passes each job to run(). run() sends
 * the request head and bytes, then reads back the reply head and the pixels, all within one
 * deadline.
 */
#include "app/ui/icons/IconDecoder.h"

#include <utility>

#include "platform/HelperProcess.h"
#include "platform/Identity.h"

namespace quarn {

using SteadyClock = std::chrono::steady_clock;

IconDecoder::IconDecoder() : IconDecoder(Limits{}) {}

// The thread starts serve() at once, so every member it reads must be initialised before thread_.
IconDecoder::IconDecoder(Limits limits) : limits_(limits), thread_([this] { serve(); }) {}

IconDecoder::~IconDecoder() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the wait predicate in serve() cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    // Returns only after serve() has ended any running worker.
    thread_.join();
}

IconDecoder& IconDecoder::shared() {
    // Lives until the process ends; its worker ends with it.
    static auto* decoder = new IconDecoder();
    return *decoder;
}

int IconDecoder::workersStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

IconDecoder::Decoded IconDecoder::decode(icon_worker::Kind kind, const QByteArray& bytes, int pixels) {
    // Held for the whole call, so a second caller cannot overwrite job_ or take this caller's
    // answer_ before it is read.
    std::lock_guard one(callers_);
    std::unique_lock lock(mutex_);
    job_ = Job{kind, bytes, pixels};
    answer_.reset();
    wake_.notify_all();
    done_.wait(lock, [this] { return answer_.has_value(); });
    Decoded decoded = std::move(*answer_);
    answer_.reset();
    return decoded;
}

void IconDecoder::prepare() {
    {
        std::lock_guard lock(mutex_);
        prepare_ = true;
    }
    wake_.notify_all();
}

void IconDecoder::serve() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // A pending job starts the worker through run() anyway, so prepare_ only matters when the
        // thread is otherwise idle.
        if (!job_ && prepare_) {
            prepare_ = false;
            // Starting can take up to the deadline, so the lock is released and callers can still
            // post jobs meanwhile.
            lock.unlock();
            ensureWorker();
            lock.lock();
            continue;
        }
        if (!job_) {
            const auto asked = [this] { return job_.has_value() || prepare_ || stopping_; };
            if (!worker_) {
                wake_.wait(lock, asked);
            } else if (!wake_.wait_for(lock, limits_.idle, asked)) {
                endWorker();
            }
            continue;
        }
        const Job job = std::move(*job_);
        job_.reset();
        lock.unlock();
        Decoded decoded = run(job);
        lock.lock();
        answer_ = std::move(decoded);
        done_.notify_all();
    }
    lock.unlock();
    if (worker_) endWorker();
}

IconDecoder::Outcome IconDecoder::endWorker() {
    const HelperProcess::Ending ending = worker_->end();
    worker_.reset();
    return ending.byItself ? Outcome::ended : Outcome::overdue;
}

std::unique_ptr<HelperProcess> IconDecoder::startWorker() {
    const icon_worker::Limits limits{limits_.memoryBytes, limits_.cpuSeconds};
    auto worker = HelperProcess::start(icon_worker::arguments(Identity::system().ownPID(), limits));
    if (!worker) return nullptr;
    {
        std::lock_guard lock(mutex_);
        // Counts starts, including workers that then fail to say they are ready.
        ++started_;
    }
    uint32_t ready = 0;
    if (!worker->receive(&ready, sizeof ready, SteadyClock::now() + limits_.deadline) || ready != icon_worker::ready) {
        return nullptr;  // ended (and reaped) with its handle
    }
    return worker;
}

bool IconDecoder::ensureWorker() {
    // A worker that ended while idle (or said something nobody asked for) is replaced.
    if (worker_ && !worker_->idle()) endWorker();
    if (worker_) return true;
    // While paused, run() reports unavailable without trying to start a worker.
    if (SteadyClock::now() < pausedUntil_) return false;
    worker_ = startWorker();
    if (!worker_) pausedUntil_ = SteadyClock::now() + limits_.restartPause;
    return worker_ != nullptr;
}

IconDecoder::Decoded IconDecoder::run(const Job& job) {
    // Requests out of range are refused here, before any worker is started.
    if (job.pixels <= 0 || static_cast<uint32_t>(job.pixels) > icon_worker::maxPixels ||
        job.bytes.size() > icon_worker::maxRequestBytes) {
        return {};
    }
    if (!ensureWorker()) return {{}, Outcome::unavailable};

    const auto deadline = SteadyClock::now() + limits_.deadline;
    const icon_worker::RequestHead head{static_cast<uint32_t>(job.kind), static_cast<uint32_t>(job.pixels),
                                        static_cast<uint32_t>(job.bytes.size())};
    icon_worker::ReplyHead reply;
    if (!worker_->send(&head, sizeof head, deadline) ||
        !worker_->send(job.bytes.constData(), static_cast<size_t>(job.bytes.size()), deadline) ||
        !worker_->receive(&reply, sizeof reply, deadline)) {
        return {{}, endWorker()};
    }
    // A 0 x 0 reply means the worker refused the icon; the worker itself stays.
    if (reply.width == 0 && reply.height == 0) return {};
    // Only the square asked for, whole.
    const auto side = static_cast<uint32_t>(job.pixels);
    // For pixels 48, only a 48 x 48 reply is accepted, since the worker always pads to the square.
    if (reply.width != side || reply.height != side) {
        endWorker();
        return {{}, Outcome::ended};
    }
    QImage image(job.pixels, job.pixels, QImage::Format_ARGB32_Premultiplied);
    // Reads the rows straight into the image; for a side of 48 that is 48 * 48 * 4 = 9216 bytes.
    if (image.isNull() || !worker_->receive(image.bits(), static_cast<size_t>(image.sizeInBytes()), deadline)) {
        return {{}, endWorker()};
    }
    return {std::move(image), Outcome::drawn};
}

}  // namespace quarn
