// QuarnAgent: the per-user background program that runs the collector until
// it is asked to stop. `QuarnAgent run [--interval <seconds>] [--db <path>]`;
// QUARN_VERBOSE=1 adds DEBUG lines to the log; `--help` prints the usage.
//
// Exit status: 0 after a stop by SIGTERM or SIGINT (and after --help), 1
// when the collector could not be created, its run could not start or its
// database could no longer be written (Collector::CannotContinue), 2 for an
// interval too large to print as whole seconds (infinite, or 2^63 s and
// more). Other odd arguments never stop the agent: an interval below 5 s
// runs at 5 s, a missing or unreadable one at 60 s, unknown words are
// ignored, and each option not used as given is named in a WARN line. A
// service manager that restarts only failed programs thus retries a failed
// start and leaves a stopped agent stopped.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/collector/AgentCommandLine.h"
#include "kit/collector/Collector.h"
#include "kit/support/Log.h"
#include "platform/Identity.h"
#include "platform/StopSignals.h"

namespace quarn {
namespace {

// Hands a stop from the signal thread to the collector, including one that
// arrives while the collector is still being created: it is kept and given
// to the collector as soon as there is one.
class StopRelay {
public:
    void request() {
        std::lock_guard lock(mutex_);
        requested_ = true;
        if (collector_) collector_->stop();
    }

    void attach(Collector* collector) {
        std::lock_guard lock(mutex_);
        collector_ = collector;
        if (collector_ && requested_) collector_->stop();
    }

private:
    std::mutex mutex_;
    Collector* collector_ = nullptr;
    bool requested_ = false;
};

// Detaches the collector from the relay before the collector goes away.
class Attachment {
public:
    Attachment(StopRelay& relay, Collector& collector) : relay_(relay) { relay_.attach(&collector); }
    ~Attachment() { relay_.attach(nullptr); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    StopRelay& relay_;
};

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

int agentMain(const std::vector<std::string>& arguments) {
    const AgentCommandLine options = AgentCommandLine::parse(arguments);
    if (options.action == AgentCommandLine::Action::help) {
        const std::string usage = AgentCommandLine::usage();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    if (options.action == AgentCommandLine::Action::usageError) {
        const std::string message = "QuarnAgent: " + options.mistake + "\n" + AgentCommandLine::usage();
        std::fwrite(message.data(), 1, message.size(), stderr);
        return 2;
    }
    Log::setVerbose(Log::verboseFromEnvironment());
    for (const std::string& warning : options.warnings) Log::warn(warning);

    // Never destroyed: the signal thread may still use it while the process ends.
    static StopRelay* const relay = new StopRelay();
    std::thread([] {
        while (true) {
            const int number = stop_signals::waitForStop();
            Log::info("Received signal " + std::to_string(number) + ", shutting down");
            relay->request();
        }
    }).detach();

    std::unique_ptr<Collector> collector;
    try {
        collector = std::make_unique<Collector>(Collector::Options(options.interval, options.databasePath));
    } catch (...) {
        Log::error(Collector::startFailedMessage + describe(std::current_exception()));
        return 1;
    }
    const Attachment attachment(*relay, *collector);

    // The interval is at least 5 s and below 2^63 s, so the whole number always fits.
    Log::info(Collector::startedMessage + std::to_string(Identity::system().ownPID()) +
              " interval=" + std::to_string(static_cast<int64_t>(options.interval)) +
              "s db=" + options.databasePath.string());
    try {
        collector->run();
    } catch (const Collector::CannotContinue& error) {
        // As when it cannot start: a service manager tries again later.
        Log::error(Collector::stoppedMessage + std::string(error.what()));
        return 1;
    } catch (...) {
        Log::error(Collector::startFailedMessage + describe(std::current_exception()));
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
    // Before anything else, and before any thread exists, so that every
    // thread inherits the block and a stop sent during start-up is kept.
    quarn::stop_signals::blockAndIgnoreHangUp();
    quarn::stop_signals::ignoreBrokenPipe();
    return quarn::agentMain(std::vector<std::string>(argv + 1, argv + argc));
}
