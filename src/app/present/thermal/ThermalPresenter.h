// The heat board: energy candidates of a window with the app's own rows
// left out unless asked for, the figure cards, the verdict and the table's
// sort and cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
#include "kit/model/EnergyUsage.h"

namespace quarn {

struct HeatRow {
    EnergyUsage usage;    // identity: usage.key
    bool isSelf = false;  // one of the app's own processes
};

enum class HeatColumn { name = 0, energyWh = 1, avgWatts = 2, peakWatts = 3, cpuAvg = 4, samples = 5 };

// One comparator of the table's sort.
struct HeatSort {
    HeatColumn column = HeatColumn::energyWh;
    bool descending = true;
};

struct HeatCard {
    std::string title;
    std::string value;
    Tint tint = Tint::primary;
};

struct HeatVerdict {
    std::string symbol;  // icon name
    Tint tint = Tint::secondary;
    std::string text;
};

struct HeatCells {
    std::string name;
    bool showSelfBadge = false;          // "self"
    std::optional<std::string> kind;     // shown as stored, when not empty
    std::string energy;
    Tint energyTint = Tint::primary;
    std::string average;
    std::string peak;
    std::string cpu;
    Tint cpuTint = Tint::primary;
    std::string samples;
    friend bool operator==(const HeatCells&, const HeatCells&) = default;
};

// What the page knows of the machine besides the energy list.
struct HeatSignals {
    std::optional<int> thermalState;        // 0 nominal .. 3 critical; absent when the platform has none
    std::optional<bool> lowPowerMode;       // absent when no source can say: shown as "—"
    std::optional<double> compositorCPU;    // percent of one core; absent without the compositor process
    // Whether the platform counts energy per process at all; where it does
    // not, the energy figures say so instead of waiting for history.
    bool energyMeasured = true;
};

class ThermalPresenter {
public:
    static constexpr std::size_t maxRows = 30;

    // "quarn", "quarnagent" or containing "quarnagent", ignoring case.
    static bool isSelf(const std::string& name);
    static std::string wattHours(double value);
    static std::string watts(double value);
    static std::string thermalText(std::optional<int> state);

    static std::vector<HeatRow> allRows(const std::vector<EnergyUsage>& usage);
    // allRows without the app's own unless `includeSelf`; order kept.
    static std::vector<HeatRow> rows(const std::vector<HeatRow>& all, bool includeSelf);
    static std::vector<HeatRow> selfRows(const std::vector<HeatRow>& all);
    // Stable sort by the comparators in turn, cut to 30.
    static std::vector<HeatRow> sorted(std::vector<HeatRow> rows, const std::vector<HeatSort>& order);

    static std::vector<HeatCard> cards(const HeatSignals& heat, const std::vector<HeatRow>& rows,
                                       const std::vector<HeatRow>& selfRows);
    static HeatVerdict verdict(const HeatSignals& heat, const std::vector<HeatRow>& rows);
    // The note under the verdict: where the energy figures come from.
    static std::string energyNote(const HeatSignals& heat);
    // What stands in place of an empty table.
    static std::string emptyText(const HeatSignals& heat);
    // The header's line under the title and the note at the bottom: what
    // the board ranks, or, without measured energy, what it can still show.
    static std::string subtitle(const HeatSignals& heat);
    static std::string footer(const HeatSignals& heat);
    static HeatCells cells(const HeatRow& row);
    static std::vector<std::string> headers();
    static std::vector<std::pair<std::string, int64_t>> windowOptions();  // (label, hours)
    // "Updated %@" with the local time of day of the latest live sample, or "—".
    static std::string updatedText(std::optional<double> lastSampleAt);
};

}  // namespace quarn
