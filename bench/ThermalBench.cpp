// The thermal level is read every 5 seconds while the heat or input page
// is shown. A tree of many zones with many trips costs one bounded reading.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/PowerState.h"

namespace {

namespace fs = std::filesystem;

void BM_ThermalReadingOfManyZones(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("quarn-bench-thermal-" + std::to_string(::getpid()));
    const auto zones = static_cast<int>(state.range(0));
    for (int z = 0; z < zones; ++z) {
        const fs::path zone = root / "class" / "thermal" / ("thermal_zone" + std::to_string(z));
        fs::create_directories(zone);
        std::ofstream(zone / "temp") << "45000\n";
        for (int t = 0; t < 20; ++t) {
            std::ofstream(zone / ("trip_point_" + std::to_string(t) + "_temp")) << 90000 + t << "\n";
            std::ofstream(zone / ("trip_point_" + std::to_string(t) + "_type")) << "passive\n";
        }
    }
    const auto power = quarn::PowerState::sysfs(root);
    for (auto _ : state) benchmark::DoNotOptimize(power->thermalState());
    fs::remove_all(root);
}
BENCHMARK(BM_ThermalReadingOfManyZones)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
