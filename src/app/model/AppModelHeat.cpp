// The machine's heat and power signals: the thermal state from the platform
// (read off the GUI thread) and the low-power mode from the platform and the
// power-profiles service, published together.
#include "app/model/AppModel.h"

namespace quarn {

// The two halves of one heat refresh, joined on the GUI thread.
struct AppModel::HeatRead {
    int pending = 2;                     // answers still to come
    std::optional<int> thermalState;
    bool platformLowPower = false;
    std::optional<std::string> profile;  // the service's active profile
};

void AppModel::refreshHeat(Done done) {
    if (stopped_) return;
    if (done) heatWaiting_.push_back(std::move(done));
    if (heatReading_) return;
    heatReading_ = true;

    auto read = std::make_shared<HeatRead>();
    const auto arrived = [this, read] {
        if (--read->pending > 0) return;
        heatReading_ = false;
        const Heat next{read->thermalState, PowerProfiles::lowPowerMode(read->platformLowPower, read->profile)};
        const bool changed = next.thermalState != heat_.thermalState || next.lowPowerMode != heat_.lowPowerMode;
        heat_ = next;
        if (changed) emit heatChanged();
        for (Done& waiting : std::exchange(heatWaiting_, {})) finish(waiting);
    };

    struct PlatformReading {
        std::optional<int> thermalState;
        bool lowPower = false;
    };
    runThen(*services_.utilityExecutor,
            [power = services_.power] {
                if (!power) return PlatformReading{};
                return PlatformReading{power->thermalState(), power->lowPowerMode()};
            },
            [read, arrived](PlatformReading reading) {
                read->thermalState = reading.thermalState;
                read->platformLowPower = reading.lowPower;
                arrived();
            });

    if (!services_.powerProfiles) {
        arrived();
        return;
    }
    QPointer<AppModel> self(this);
    services_.powerProfiles->activeProfile([self, read, arrived](std::optional<std::string> profile) {
        if (!self || self->stopped_) return;
        read->profile = std::move(profile);
        arrived();
    });
}

}  // namespace quarn
