// Reads the four per-process facts of the detail sheet (arguments, working
// directory, open files, threads) off the GUI thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/present/process/ProcessFacts.h"

class QThreadPool;

namespace quarn {

class ProcessSource;

class ProcessFactsPort {
public:
    using Result = std::function<void(ProcessFacts)>;

    virtual ~ProcessFactsPort() = default;

    // Reads the facts of `pid` on a worker thread and calls `result` with
    // them on the GUI thread; never when `receiver` is gone by then.
    virtual void load(int32_t pid, QObject* receiver, Result result) = 0;

    // Over the running system's process source.
    static std::shared_ptr<ProcessFactsPort> system();
};

// The port over a ProcessSource, on a thread pool of its own.
class ProcessSourceFacts final : public ProcessFactsPort {
public:
    explicit ProcessSourceFacts(const ProcessSource& source);
    ~ProcessSourceFacts() override;
    ProcessSourceFacts(const ProcessSourceFacts&) = delete;
    ProcessSourceFacts& operator=(const ProcessSourceFacts&) = delete;

    void load(int32_t pid, QObject* receiver, Result result) override;

    // The four readings, blocking; for the worker thread.
    static ProcessFacts read(const ProcessSource& source, int32_t pid);

private:
    const ProcessSource& source_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace quarn
