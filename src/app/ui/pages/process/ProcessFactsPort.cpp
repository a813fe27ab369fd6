/*
 * Runs the blocking per-process readings on a private thread pool and delivers them on the
 * receiver's thread; system() hands out one shared port for the whole app.
 */
#include "app/ui/pages/process/ProcessFactsPort.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/ProcessSource.h"

namespace quarn {

ProcessSourceFacts::ProcessSourceFacts(const ProcessSource& source)
    : source_(source), pool_(std::make_unique<QThreadPool>()) {
    // At most two workers, so a burst of opened sheets queues its readings rather than starting a
    // thread for each.
    pool_->setMaxThreadCount(2);
}

// Waits up to two seconds for readings still running before the pool is destroyed.
ProcessSourceFacts::~ProcessSourceFacts() { pool_->waitForDone(2000); }

ProcessFacts ProcessSourceFacts::read(const ProcessSource& source, int32_t pid) {
    auto arguments = source.arguments(pid);
    auto cwd = source.workingDirectory(pid);
    auto files = source.openFilePaths(pid, ProcessFacts::openFileLimit);
    auto threads = source.threadCount(pid);
    return ProcessFacts::make(std::move(arguments), std::move(cwd), std::move(files), threads);
}

void ProcessSourceFacts::load(int32_t pid, QObject* receiver, Result result) {
    const ProcessSource* source = &source_;
    // The continuation runs in the receiver's thread and is dropped with it.
    QtConcurrent::run(pool_.get(), [source, pid] { return read(*source, pid); })
        .then(receiver, [result = std::move(result)](ProcessFacts facts) { result(std::move(facts)); });
}

std::shared_ptr<ProcessFactsPort> ProcessFactsPort::system() {
    // Built on first call and kept for the program's lifetime, so every caller shares one pool.
    static const auto port = std::make_shared<ProcessSourceFacts>(ProcessSource::system());
    return port;
}

}  // namespace quarn
