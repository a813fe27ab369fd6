// Records and a small fixture shared by the model's tests: a model over
// FakeModelServices, started or not, and the records the fakes hand out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"

namespace quarn::test {

inline EnrichedProcess process(int32_t pid, const std::string& name, int64_t footprint) {
    EnrichedProcess p;
    p.sample.key = ProcKey{pid, 1'700'000'000};
    p.sample.name = name;
    p.sample.footprint = footprint;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.key = name;
    p.attribution.display = name;
    return p;
}

inline AppGroup group(const std::string& id, std::vector<EnrichedProcess> members) {
    AppGroup g;
    g.id = id;
    g.name = id;
    g.kind = Attribution::Kind::app;
    for (const auto& member : members) g.footprint += member.sample.footprint.value_or(0);
    g.processes = std::move(members);
    return g;
}

// A live output with one group per name (one process each, PIDs from 100).
inline LiveOutput output(const std::vector<std::string>& names, int32_t pressure = 1) {
    LiveOutput out;
    int32_t pid = 100;
    for (const auto& name : names) out.groups.push_back(group("app:" + name, {process(pid++, name, 1 << 20)}));
    out.processCount = static_cast<int64_t>(names.size());
    out.machine.memTotal = 16ll << 30;
    out.machine.memFree = 8ll << 30;
    out.machine.pressure = pressure;
    out.date = 1'700'000'100.0;
    out.sampleMs = 12.5;
    out.sampleCPUMs = 7.25;
    return out;
}

inline GrowthRow growthRow(int64_t id, const std::string& name, int64_t startedAt = 0, int64_t firstTS = 0) {
    GrowthRow row;
    row.id = id;
    row.name = name;
    row.startedAt = startedAt;
    row.firstTS = firstTS;
    return row;
}

inline MachinePoint point(int64_t ts) {
    MachinePoint p;
    p.ts = ts;
    return p;
}

class ModelTest : public ::testing::Test {
protected:
    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;

    void create() { model = std::make_unique<AppModel>(fakes.services()); }
    void createAndStart() {
        create();
        model->start();
        fakes.settle();
    }
    // Moves time on and runs whatever that set going.
    void advance(double seconds) {
        fakes.clock->advance(seconds);
        fakes.settle();
    }
};

}  // namespace quarn::test
