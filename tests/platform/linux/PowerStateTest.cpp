// The thermal level and the low-power mode read from sysfs: the rules as
// pure functions, then the reader over a captured laptop tree and over
// small trees that each show one rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PowerState.h"
#include "platform/linux/ThermalLevels.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;
using thermal::Trip;
using thermal::TripType;
using thermal::Zone;

// tripType matches only the exact lowercase kernel words once a trailing newline is dropped, so a
// capital letter or empty text gives other. parseNumber accepts an optional sign and a trailing
// newline but no fraction, so 52.5 and N/A give nothing.
TEST(ThermalLevelsTest, TripTypesAndNumbersAsSysfsWritesThem) {
    EXPECT_EQ(thermal::tripType("passive\n"), TripType::passive);
    EXPECT_EQ(thermal::tripType("critical"), TripType::critical);
    EXPECT_EQ(thermal::tripType("hot\n"), TripType::hot);
    EXPECT_EQ(thermal::tripType("active\n"), TripType::active);
    EXPECT_EQ(thermal::tripType("Passive\n"), TripType::other);
    EXPECT_EQ(thermal::tripType(""), TripType::other);

    EXPECT_EQ(thermal::parseNumber("52000\n"), 52000);
    EXPECT_EQ(thermal::parseNumber("-273200\n"), -273200);
    EXPECT_EQ(thermal::parseNumber("+7"), 7);
    EXPECT_EQ(thermal::parseNumber(""), std::nullopt);
    EXPECT_EQ(thermal::parseNumber("\n"), std::nullopt);
    EXPECT_EQ(thermal::parseNumber("52.5\n"), std::nullopt);
    EXPECT_EQ(thermal::parseNumber("N/A"), std::nullopt);
}

// The cases show that a reached active trip gives fair, a reached passive trip gives serious, and
// a reached hot or critical trip gives critical. Fair also begins 10,000 below the lowest passive
// or critical trip. With passive at 95,000, a reading of 84,999 stays nominal and 85,000 is fair.
// With critical at 105,000 below passive at 120,000, a reading of 96,000 is within 10,000 of
// 105,000, so it is fair. Trips at 0 or -1 and trips of type other are ignored.
TEST(ThermalLevelsTest, ZoneAgainstItsTrips) {
    const Trip fan{TripType::active, 60'000};
    const Trip slow{TripType::passive, 95'000};
    const Trip hot{TripType::hot, 100'000};
    const Trip off{TripType::critical, 105'000};
    struct Case {
        const char* name;
        Zone zone;
        int level;
    };
    const Case cases[] = {
        {"cool", {45'000, {fan, slow, off}}, thermal_level::nominal},
        {"fan on", {60'000, {fan, slow, off}}, thermal_level::fair},
        {"just below the margin", {84'999, {slow, off}}, thermal_level::nominal},
        {"within the margin of throttling", {85'000, {slow, off}}, thermal_level::fair},
        {"at the passive trip", {95'000, {fan, slow, off}}, thermal_level::serious},
        {"at the hot trip", {100'000, {slow, hot, off}}, thermal_level::critical},
        {"at the critical trip", {105'000, {off}}, thermal_level::critical},
        {"margin of the lowest slowing trip only", {96'000, {off, Trip{TripType::passive, 120'000}}},
         thermal_level::fair},
        {"no trips", {99'000, {}}, thermal_level::nominal},
        {"unset trips at 0", {61'000, {Trip{TripType::passive, 0}, Trip{TripType::critical, -1}}},
         thermal_level::nominal},
        {"unknown trip type", {99'000, {Trip{TripType::other, 50'000}}}, thermal_level::nominal},
    };
    // Each case's name goes into the failure message because a failing row looks the same as the
    // others.
    for (const Case& c : cases) EXPECT_EQ(thermal::zoneLevel(c.zone), c.level) << c.name;
}

// throttledSince(before, after) is true when a CPU in both readings counts higher after, as cpu0
// going from 4 to 5 does. A CPU found in only one reading, or a count that fell, does not count as
// throttling.
TEST(ThermalLevelsTest, ThrottleCountersMustRiseBetweenReadings) {
    const thermal::Counters before{{"cpu0/core", 4}, {"cpu1/core", 0}};
    EXPECT_FALSE(thermal::throttledSince(before, before));
    EXPECT_TRUE(thermal::throttledSince(before, {{"cpu0/core", 5}, {"cpu1/core", 0}}));
    EXPECT_FALSE(thermal::throttledSince({}, before)) << "a first reading has nothing to compare with";
    EXPECT_FALSE(thermal::throttledSince(before, {{"cpu0/core", 4}, {"cpu2/core", 80}})) << "a new CPU";
    EXPECT_FALSE(thermal::throttledSince(before, {{"cpu0/core", 1}})) << "a counter that went back";
}

// The arguments are the zones, then the earlier counters, then the current ones. Current counters
// with no zones already make the level known (nominal). A rise from 1 to 2 lifts it to serious, a
// zone past its critical trip lifts it to critical, and the highest signal wins. Warm is fair
// because 92,000 lies within 10,000 of its critical trip at 100,000.
TEST(ThermalLevelsTest, MachineLevelTakesTheHighestSignal) {
    const Zone cool{40'000, {Trip{TripType::critical, 100'000}}};
    const Zone warm{92'000, {Trip{TripType::critical, 100'000}}};
    const thermal::Counters once{{"cpu0/core", 1}};
    const thermal::Counters twice{{"cpu0/core", 2}};
    EXPECT_EQ(thermal::machineLevel({}, {}, {}), std::nullopt) << "nothing readable stays unknown";
    EXPECT_EQ(thermal::machineLevel({}, {}, once), thermal_level::nominal) << "counters alone are a source";
    EXPECT_EQ(thermal::machineLevel({cool}, {}, {}), thermal_level::nominal);
    EXPECT_EQ(thermal::machineLevel({cool, warm}, {}, {}), thermal_level::fair);
    EXPECT_EQ(thermal::machineLevel({cool}, once, twice), thermal_level::serious);
    EXPECT_EQ(thermal::machineLevel({Zone{101'000, {Trip{TripType::critical, 100'000}}}}, once, twice),
              thermal_level::critical);
}

// Only the exact word low-power counts, with or without a trailing newline, so a longer word that
// starts with it does not.
TEST(ThermalLevelsTest, OnlyTheLowPowerProfileSavesPower) {
    EXPECT_TRUE(thermal::isLowPowerProfile("low-power\n"));
    EXPECT_TRUE(thermal::isLowPowerProfile("low-power"));
    for (const char* other : {"balanced\n", "quiet\n", "cool\n", "performance\n", "", "low-power-x\n"}) {
        EXPECT_FALSE(thermal::isLowPowerProfile(other)) << other;
    }
}

// A laptop's tree: an ACPI zone far below its critical trip, a package zone
// whose passive trips are unset, a Wi-Fi zone whose sensor is off (empty
// answer) and two CPUs' throttle counters.
TEST(PowerStateTest, CapturedLaptopTreeIsNominalUntilACounterRises) {
    // The capture is copied so that the test can rewrite a counter and the profile without
    // altering the shared fixture.
    test::TempDir copy;
    stdfs::copy(test::fixturePath("platform/sysfs-laptop"), copy.path(), stdfs::copy_options::recursive);
    // sysfs reads class/thermal, devices/system/cpu and firmware/acpi below the root it is given,
    // so a temporary folder can be read in place of /sys.
    const auto power = PowerState::sysfs(copy.path());
    // The first reading has no earlier counters to compare, so the zones decide, and none of them
    // has reached a margin.
    EXPECT_EQ(power->thermalState(), thermal_level::nominal);
    EXPECT_EQ(power->lowPowerMode(), false) << "its profile is balanced";

    test::writeFile(copy / "devices/system/cpu/cpu1/thermal_throttle/core_throttle_count", "1\n");
    // Each thermalState call compares the counters with those kept from the previous call. Here
    // cpu1 counts higher than last time, so this call is serious, while the next one compares 1
    // with 1 and is nominal.
    EXPECT_EQ(power->thermalState(), thermal_level::serious) << "the CPU slowed itself down since the last reading";
    EXPECT_EQ(power->thermalState(), thermal_level::nominal) << "and has not since";

    test::writeFile(copy / "firmware/acpi/platform_profile", "low-power\n");
    // The profile file is read again on this call, so the rewrite shows at once.
    EXPECT_EQ(power->lowPowerMode(), true);
}

// Each case starts from a fresh tree holding only class/thermal, with no counters, so the zones
// alone decide. Unknown means that no zone gave a temperature. A trip is read only when both its
// temp and type files exist.
TEST(PowerStateTest, ZonesAndTheirTripsFromFiles) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below class/thermal
        std::optional<int> level;
    };
    const Case cases[] = {
        {"no thermal folder", {}, std::nullopt},
        {"zone without a readable temperature", {{"thermal_zone0/temp", ""}}, std::nullopt},
        {"zone without trips", {{"thermal_zone0/temp", "70000\n"}}, thermal_level::nominal},
        {"passive trip reached",
         {{"thermal_zone0/temp", "96000\n"},
          {"thermal_zone0/trip_point_0_temp", "95000\n"},
          {"thermal_zone0/trip_point_0_type", "passive\n"}},
         thermal_level::serious},
        {"a trip without its type is skipped",
         {{"thermal_zone0/temp", "96000\n"}, {"thermal_zone0/trip_point_0_temp", "95000\n"}},
         thermal_level::nominal},
        {"the hottest zone decides",
         {{"thermal_zone0/temp", "30000\n"},
          {"thermal_zone1/temp", "101000\n"},
          {"thermal_zone1/trip_point_3_temp", "100000\n"},
          {"thermal_zone1/trip_point_3_type", "hot\n"}},
         thermal_level::critical},
        {"cooling devices are not zones",
         {{"cooling_device0/temp", "120000\n"}, {"cooling_device0/trip_point_0_temp", "1\n"},
          {"cooling_device0/trip_point_0_type", "critical\n"}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        for (const auto& [file, content] : c.files) test::writeFile(root / "class/thermal" / file, content);
        // Only thermal_zoneN folders are zones, so a cooling device with a passed critical trip
        // still leaves the level unknown.
        EXPECT_EQ(PowerState::sysfs(root.path())->thermalState(), c.level) << c.name;
    }
}

// zoneFolders keeps names made of thermal_zone followed by digits alone and orders them by number
// rather than as text (2 before 10). It then keeps the lowest maxZones of them.
TEST(ThermalLevelsTest, ZonesReadAreTheLowestNumberedUpToTheBound) {
    EXPECT_EQ(thermal::zoneFolders({"thermal_zone10", "cooling_device0", "thermal_zone2", "thermal_zoneX",
                                    "thermal_zone", "thermal_zone-1", "thermal_zone3 "}),
              (std::vector<std::string>{"thermal_zone2", "thermal_zone10"}));
    std::vector<std::string> many;
    // The names are pushed from the highest number down, so the result has to sort them and drop
    // the 50 highest.
    for (std::size_t i = thermal::maxZones + 50; i > 0; --i) many.push_back("thermal_zone" + std::to_string(i - 1));
    const auto zones = thermal::zoneFolders(many);
    ASSERT_EQ(zones.size(), thermal::maxZones);
    EXPECT_EQ(zones.front(), "thermal_zone0");
    EXPECT_EQ(zones.back(), "thermal_zone" + std::to_string(thermal::maxZones - 1));
}

// Thousands of zones with dozens of trips cost one bounded reading: the
// zones and trips past the bounds are not read.
TEST(PowerStateTest, AReadingLooksAtBoundedZonesAndTrips) {
    test::TempDir root;
    const stdfs::path thermalClass = root / "class/thermal";
    // The loop makes maxZones + 1 zones, all at 50,000, so the zone numbered maxZones lies one
    // past the bound.
    for (std::size_t i = 0; i <= thermal::maxZones; ++i) {
        test::writeFile(thermalClass / ("thermal_zone" + std::to_string(i)) / "temp", "50000\n");
    }
    const auto hotTrip = [&](std::size_t zone, int trip) {
        const stdfs::path folder = thermalClass / ("thermal_zone" + std::to_string(zone));
        test::writeFile(folder / ("trip_point_" + std::to_string(trip) + "_temp"), "40000\n");
        test::writeFile(folder / ("trip_point_" + std::to_string(trip) + "_type"), "critical\n");
    };
    hotTrip(thermal::maxZones, 0);  // one zone too many
    hotTrip(0, thermal::maxTripsPerZone);  // one trip too many
    const auto power = PowerState::sysfs(root.path());
    // Both hot trips lie past the bounds; if either had been read, 50,000 past a critical trip at
    // 40,000 would give critical.
    EXPECT_EQ(power->thermalState(), thermal_level::nominal);
    // Zones and trips are read again on every call, so a trip added now counts on the next
    // reading.
    hotTrip(thermal::maxZones - 1, thermal::maxTripsPerZone - 1);
    EXPECT_EQ(power->thermalState(), thermal_level::critical) << "the last zone and trip within the bounds count";
}

// Counts are taken from the thermal_throttle folder of each cpuN, package and core counts alike.
// The first reading only records them, which still makes the level known.
TEST(PowerStateTest, ThrottleCountersOfEveryCPU) {
    test::TempDir root;
    const stdfs::path cpus = root / "devices/system/cpu";
    test::writeFile(cpus / "cpu0/thermal_throttle/package_throttle_count", "7\n");
    test::writeFile(cpus / "cpu12/thermal_throttle/core_throttle_count", "2\n");
    test::writeFile(cpus / "cpufreq/thermal_throttle/core_throttle_count", "0\n");  // not a CPU
    const auto power = PowerState::sysfs(root.path());
    EXPECT_EQ(power->thermalState(), thermal_level::nominal) << "counters are a source even without zones";
    test::writeFile(cpus / "cpu12/thermal_throttle/core_throttle_count", "3\n");
    // cpu12 rose from 2 to 3 since the previous call.
    EXPECT_EQ(power->thermalState(), thermal_level::serious);
    test::writeFile(cpus / "cpufreq/thermal_throttle/core_throttle_count", "9\n");
    // cpufreq is not a cpuN folder, so its rise from 0 to 9 is never read, and cpu12 stayed at 3.
    EXPECT_EQ(power->thermalState(), thermal_level::nominal);
}

// Without a platform profile the machine cannot say: unknown, not "off".
TEST(PowerStateTest, NoPlatformProfileCannotSay) {
    test::TempDir root;
    // An empty root has no profile file, no zones and no counters, so each answer stays unknown
    // rather than false or nominal.
    EXPECT_EQ(PowerState::sysfs(root.path())->lowPowerMode(), std::nullopt);
    EXPECT_EQ(PowerState::sysfs(root.path())->thermalState(), std::nullopt);
}

}  // namespace
}  // namespace quarn
