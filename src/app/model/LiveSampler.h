// The live-sampling actor: owns the app's process sampler, system sampler
// and attribution engine (none of them safe for concurrent use) and takes
// one complete live sample at a time: processes, owners (with the deep
// open-files pass on the first sample, every 300 s and on request),
// machine figures, app groups. It also runs the suspicious-process rules
// over its latest sample. Used only from the live executor's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/model/LiveSampling.h"
#include "kit/attribution/AttributionEngine.h"
#include "kit/model/EnrichedProcess.h"
#include "kit/sampling/ProcessSampler.h"
#include "kit/sampling/SystemSampler.h"
#include "platform/Clock.h"
#include "platform/Identity.h"
#include "platform/ProcessSource.h"

namespace quarn {

class LiveSampler final : public LiveSampling {
public:
    using Output = LiveOutput;

    // The deep pass runs again when the last one is older than this.
    static constexpr double deepIntervalSeconds = 300.0;

    // What the sampler works with; each member starts as the real one.
    struct Parts {
        std::unique_ptr<ProcessSampler> processSampler;   // null: a sampler of this machine
        std::unique_ptr<SystemSampler> systemSampler;     // null: a sampler of this machine
        std::unique_ptr<AttributionEngine> engine;        // null: an engine over this machine
        const Clock* clock = &Clock::system();
        const ProcessSource* processes = &ProcessSource::system();  // for the suspicious rules
        const Identity* identity = &Identity::system();             // for the suspicious rules
    };

    LiveSampler();
    explicit LiveSampler(Parts parts);
    ~LiveSampler() override;

    Output sample(bool deep) override;
    // Samples first while there is no sample with CPU figures yet (two
    // samples), so the rules never judge first-call CPU values.
    std::vector<Suspicion> findSuspicious() override;

    // Samples taken so far, and the monotonic time of the last deep pass.
    int64_t sampleCount() const { return sampleCount_; }
    std::optional<uint64_t> lastDeepScanNanos() const { return lastDeepScan_; }

private:
    Parts parts_;
    std::vector<EnrichedProcess> lastEnriched_;  // the latest sample's processes, sampler order
    std::optional<uint64_t> lastDeepScan_;       // uptime nanoseconds; absent: never
    int64_t sampleCount_ = 0;
};

}  // namespace quarn
