// A complete set of fake services for building an AppModel in a test: a
// manual clock (also the scheduler), four manual executors, in-memory
// settings and environment, a scripted live sampler and history source, a
// fake collector, notifier, crash capture and heat sources. settle() runs every queued
// job and every queued hand-back to the GUI thread until nothing is left.
#pragma once

#include <QCoreApplication>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/model/CrashHandling.h"
#include "app/model/ModelServices.h"
#include "app/model/PressureNotifier.h"
#include "app/model/fakes/FakeCollectorControl.h"
#include "app/model/fakes/ManualClock.h"
#include "app/model/fakes/ManualExecutor.h"
#include "app/model/fakes/ScriptedHistorySource.h"
#include "app/model/fakes/ScriptedLiveSampler.h"
#include "kit/store/DBError.h"
#include "platform/fakes/FakeHeapMemory.h"
#include "platform/fakes/FakePowerState.h"
#include "platform/fakes/MemoryUserDefaults.h"

namespace quarn {

class FakePressureNotifier final : public PressureNotifier {
public:
    void isAuthorized(std::function<void(bool)> done) override { done(authorized); }
    void request(std::function<void(bool)> done) override {
        ++requests;
        done(granted);
    }
    void maybeNotifyPressure(const std::string& headline, const std::string& detail) override {
        posted.emplace_back(headline, detail);
    }
    bool authorized = true;
    bool granted = true;  // the answer to a request
    int requests = 0;
    std::vector<std::pair<std::string, std::string>> posted;  // (headline, detail) asked for
};

class FakeCrashHandling final : public CrashHandling {
public:
    void install() override { ++installs; }
    void uploadPending() override { ++uploads; }
    int installs = 0;
    int uploads = 0;
};

// A power-profiles service that answers at once, or holds the answer until
// the test releases it.
class FakePowerProfiles final : public PowerProfiles {
public:
    void activeProfile(Answer done) override {
        ++asks;
        if (holding) {
            held.push_back(std::move(done));
            return;
        }
        done(profile);
    }
    void release() {
        for (Answer& done : std::exchange(held, {})) done(profile);
    }
    std::optional<std::string> profile;  // absent: no service runs
    bool holding = false;
    std::vector<Answer> held;
    int asks = 0;
};

struct FakeModelServices {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualExecutor> live = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> history = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> actions = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> utility = std::make_shared<ManualExecutor>();
    std::shared_ptr<FixedEnvironmentVariables> environment = std::make_shared<FixedEnvironmentVariables>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ScriptedLiveSampler> sampler = std::make_shared<ScriptedLiveSampler>();
    std::shared_ptr<ScriptedHistorySource> store = std::make_shared<ScriptedHistorySource>();
    std::shared_ptr<FakeCollectorControl> collector = std::make_shared<FakeCollectorControl>();
    std::shared_ptr<FakePressureNotifier> notifier = std::make_shared<FakePressureNotifier>();
    std::shared_ptr<FakeCrashHandling> crashes = std::make_shared<FakeCrashHandling>();
    std::shared_ptr<FakePowerState> power = std::make_shared<FakePowerState>();
    std::shared_ptr<FakePowerProfiles> powerProfiles = std::make_shared<FakePowerProfiles>();
    std::shared_ptr<FakeHeapMemory> heap = std::make_shared<FakeHeapMemory>();

    // Store opening: a set text makes every open fail with it.
    std::shared_ptr<std::optional<std::string>> openFailure = std::make_shared<std::optional<std::string>>();
    std::shared_ptr<int> opens = std::make_shared<int>(0);         // attempts to open the store
    std::shared_ptr<int> samplersMade = std::make_shared<int>(0);  // live samplers built

    int32_t ownPid = 4242;
    // Resource usage per PID, as the self-cost readings see it.
    std::shared_ptr<std::map<int32_t, ProcessSampler::RUsage>> usage =
        std::make_shared<std::map<int32_t, ProcessSampler::RUsage>>();
    // The app's helper processes, as the self-cost readings see them.
    std::shared_ptr<HelperProcess::Usage> helpers = std::make_shared<HelperProcess::Usage>();
    std::shared_ptr<int> dockerScans = std::make_shared<int>(0);
    std::shared_ptr<int> startupScans = std::make_shared<int>(0);

    ModelServices services() const {
        ModelServices s;
        s.clock = clock;
        s.scheduler = clock;
        s.liveExecutor = live;
        s.historyExecutor = history;
        s.actionExecutor = actions;
        s.utilityExecutor = utility;
        s.environment = environment;
        s.defaults = defaults;
        s.makeLiveSampler = [sampler = sampler, made = samplersMade] {
            ++*made;
            return std::make_unique<SharedLiveSampler>(sampler);
        };
        s.openHistory = [store = store, failure = openFailure, count = opens]() -> std::unique_ptr<HistorySource> {
            ++*count;
            if (*failure) throw DBError::open(**failure);
            return std::make_unique<SharedHistorySource>(store);
        };
        s.collector = collector;
        s.ownPid = ownPid;
        s.readUsage = [table = usage](int32_t pid) -> std::optional<ProcessSampler::RUsage> {
            const auto found = table->find(pid);
            if (found == table->end()) return std::nullopt;
            return found->second;
        };
        s.helpers = [helpers = helpers] { return *helpers; };
        s.scanDocker = [count = dockerScans] {
            ++*count;
            DockerSummary summary;
            summary.available = true;
            return summary;
        };
        s.scanStartupItems = [count = startupScans] {
            ++*count;
            return std::vector<StartupItem>{};
        };
        s.notifier = notifier;
        s.crashes = crashes;
        s.power = power;
        s.powerProfiles = powerProfiles;
        s.heap = heap;
        return s;
    }

    // Runs queued jobs and hands-back until none is left; returns the jobs run.
    std::size_t settle() const {
        std::size_t total = 0;
        while (true) {
            QCoreApplication::sendPostedEvents(nullptr, 0);
            const std::size_t ran = live->runAll() + history->runAll() + actions->runAll() + utility->runAll();
            total += ran;
            if (ran == 0) return total;
        }
    }
};

}  // namespace quarn
