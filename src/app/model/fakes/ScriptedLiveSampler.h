// A live sampler that returns what a test gave it. Each sample takes the
// next scripted output (the last one again once the script runs out) and
// is marked as having a CPU baseline from the second sample on.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "app/model/LiveSampling.h"

namespace quarn {

class ScriptedLiveSampler final : public LiveSampling {
public:
    LiveOutput sample(bool deep) override {
        ++samples;
        if (deep) ++deepSamples;
        if (!script.empty()) {
            last = script.front();
            script.pop_front();
        }
        LiveOutput output = last;
        output.cpuBaseline = samples > 1;
        return output;
    }

    std::vector<Suspicion> findSuspicious() override {
        ++scans;
        return findings;
    }

    std::deque<LiveOutput> script;   // outputs still to give, oldest first
    LiveOutput last;                 // given when the script is empty
    std::vector<Suspicion> findings; // what every scan returns
    int samples = 0;                 // samples taken
    int deepSamples = 0;             // of which deep
    int scans = 0;                   // suspicious scans run
};

// Hands the model a sampler the test keeps a hold of.
class SharedLiveSampler final : public LiveSampling {
public:
    explicit SharedLiveSampler(std::shared_ptr<LiveSampling> target) : target_(std::move(target)) {}
    LiveOutput sample(bool deep) override { return target_->sample(deep); }
    std::vector<Suspicion> findSuspicious() override { return target_->findSuspicious(); }

private:
    std::shared_ptr<LiveSampling> target_;
};

}  // namespace quarn
