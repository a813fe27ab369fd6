// The machine's heat through the model: the thermal state is read off the
// GUI thread, the low-power mode joins the platform's profile and the
// power-profiles service, and both are published together, once per change.
#include "ModelTestSupport.h"
#include "SignalLog.h"
#include "app/model/LiveState.h"

namespace quarn::test {
namespace {

class HeatTest : public ModelTest {};

TEST_F(HeatTest, ThermalStateIsReadOnTheUtilityThreadAndPublishedOnce) {
    createAndStart();
    SignalLog log(*model);
    fakes.power->thermal = thermal_level::serious;
    bool done = false;
    model->live().refreshHeat([&done] { done = true; });
    EXPECT_EQ(fakes.power->thermalReads, 0) << "not on the GUI thread";
    EXPECT_FALSE(done);
    fakes.settle();
    EXPECT_EQ(fakes.power->thermalReads, 1);
    EXPECT_TRUE(done);
    EXPECT_EQ(model->live().heat().thermalState, thermal_level::serious);
    EXPECT_EQ(log.count("heat"), 1);

    model->live().refreshHeat();
    fakes.settle();
    EXPECT_EQ(log.count("heat"), 1) << "an unchanged reading publishes nothing";
}

TEST_F(HeatTest, LowPowerFromEitherSource) {
    struct Case {
        const char* name;
        std::optional<bool> platform;  // absent: no platform profile
        std::optional<std::string> profile;  // absent: no service
        std::optional<bool> lowPower;
    };
    const Case cases[] = {
        {"neither source can say", std::nullopt, std::nullopt, std::nullopt},
        {"platform profile balanced, no service", false, std::nullopt, false},
        {"platform profile", true, std::nullopt, true},
        {"service saves power", std::nullopt, "power-saver", true},
        {"service balanced", std::nullopt, "balanced", false},
        {"service balanced, platform balanced", false, "balanced", false},
        {"service performance, platform low", true, "performance", true},
    };
    createAndStart();
    for (const Case& c : cases) {
        fakes.power->lowPower = c.platform;
        fakes.powerProfiles->profile = c.profile;
        model->live().refreshHeat();
        fakes.settle();
        EXPECT_EQ(model->live().heat().lowPowerMode, c.lowPower) << c.name;
    }
}

TEST_F(HeatTest, NothingReadableStaysUnknown) {
    createAndStart();
    model->live().refreshHeat();
    fakes.settle();
    EXPECT_EQ(model->live().heat().thermalState, std::nullopt);
    EXPECT_EQ(model->live().heat().lowPowerMode, std::nullopt);
}

// Two pages may ask at once: one read serves both, and the second caller
// hears back when it ends, after the slower of the two sources answered.
TEST_F(HeatTest, ACallWhileAReadRunsJoinsIt) {
    createAndStart();
    fakes.powerProfiles->holding = true;
    fakes.power->thermal = thermal_level::fair;
    int finished = 0;
    model->live().refreshHeat([&finished] { ++finished; });
    model->live().refreshHeat([&finished] { ++finished; });
    fakes.settle();
    EXPECT_EQ(fakes.power->thermalReads, 1);
    EXPECT_EQ(fakes.powerProfiles->asks, 1);
    EXPECT_EQ(finished, 0) << "the service has not answered yet";
    EXPECT_EQ(model->live().heat().thermalState, std::nullopt);

    fakes.powerProfiles->holding = false;
    fakes.powerProfiles->release();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(model->live().heat().thermalState, thermal_level::fair);

    model->live().refreshHeat();
    fakes.settle();
    EXPECT_EQ(fakes.power->thermalReads, 2) << "a later call reads again";
}

}  // namespace
}  // namespace quarn::test
