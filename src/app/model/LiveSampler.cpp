/*
 * Takes one live sample by reading processes, attributing their owners, refining that attribution
 * with the deep pass when due, then grouping them and reading machine figures. The enriched
 * processes of the latest sample are kept so findSuspicious can judge them without a new read. The
 * running sample count drives both the CPU-baseline flag and how many samples findSuspicious takes
 * first.
 */
#include "app/model/LiveSampler.h"

#include "kit/analysis/Aggregator.h"
#include "kit/analysis/SuspiciousFinder.h"

namespace quarn {

LiveSampler::LiveSampler() : LiveSampler(Parts{}) {}

// A part left null is replaced by the machine's real one, so the default constructor and a caller
// that supplies only some parts both end with these three pointers set.
LiveSampler::LiveSampler(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.processSampler) parts_.processSampler = std::make_unique<ProcessSampler>();
    if (!parts_.systemSampler) parts_.systemSampler = std::make_unique<SystemSampler>();
    if (!parts_.engine) parts_.engine = std::make_unique<AttributionEngine>();
}

LiveSampler::~LiveSampler() = default;

LiveSampler::Output LiveSampler::sample(bool deep) {
    const Clock& clock = *parts_.clock;
    const uint64_t t0 = clock.uptimeNanoseconds();
    const uint64_t c0 = clock.processCPUNanoseconds();
    const int64_t ts = clock.nowSeconds();

    const std::vector<ProcessSample> samples = parts_.processSampler->sample(clock.uptimeNanoseconds());
    std::vector<EnrichedProcess> enriched = parts_.engine->enrich(samples);

    const uint64_t now = clock.uptimeNanoseconds();
    // 300 s becomes 300e9 ns. The first sample always runs the deep pass because lastDeepScan_ is
    // still absent; later ones run it on request, or once more than 300 s of uptime have passed
    // since the last one.
    const auto deepInterval = static_cast<uint64_t>(deepIntervalSeconds * 1e9);
    if (deep || !lastDeepScan_ || now - *lastDeepScan_ > deepInterval) {
        lastDeepScan_ = now;
        enriched = parts_.engine->deepEnrich(std::move(enriched), AttributionEngine::deepMinimumMemory);
    }
    lastEnriched_ = std::move(enriched);

    Output output;
    output.processCount = static_cast<int64_t>(samples.size());
    output.machine = parts_.systemSampler->sample(ts, output.processCount);
    output.groups = Aggregator::groups(lastEnriched_);
    const auto desktop = parts_.engine->installed().desktopApps();
    for (const AppGroup& group : output.groups) {
        if (group.kind != Attribution::Kind::app || group.processes.empty()) continue;
        const DesktopApp* app = desktop->app(group.processes.front().attribution.key);
        if (app && app->icon) output.appIcons.emplace(group.id, *app->icon);
    }
    // The first sample has no earlier one to take CPU differences against, so only the second and
    // later report a baseline.
    output.cpuBaseline = sampleCount_ > 0;
    ++sampleCount_;

    const uint64_t t1 = clock.uptimeNanoseconds();
    const uint64_t c1 = clock.processCPUNanoseconds();
    output.date = clock.now();
    output.sampleMs = static_cast<double>(t1 - t0) / 1e6;
    output.sampleCPUMs = c1 >= c0 ? static_cast<double>(c1 - c0) / 1e6 : 0.0;
    return output;
}

std::vector<Suspicion> LiveSampler::findSuspicious() {
    while (sampleCount_ < 2) sample(false);
    const SuspiciousFinder finder(*parts_.engine, *parts_.processes, *parts_.identity);
    return finder.find(lastEnriched_, parts_.clock->now());
}

}  // namespace quarn
