/*
 * Turns per-process energy records and the machine's heat signals into the heat board's cards,
 * verdict, notes and table cells. allRows marks the app's own processes once, by name. rows and
 * selfRows then split that list, so the cards can total the shown rows and the app's own rows
 * separately. sorted orders and trims the shown rows before cells formats each one. The verdict,
 * notes, empty text, subtitle and footer each switch on energyMeasured, so a platform without
 * per-process counters gets texts that say so instead of zero figures.
 */
#include "app/present/thermal/ThermalPresenter.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cctype>

#include "app/present/input/InputHealthPresenter.h"
#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "kit/text/TextFormat.h"

namespace quarn {
namespace {

// A state counts as serious only when it is present and the input-health presenter calls it
// throttled, so an absent state never turns a card or the verdict orange.
bool isSerious(const std::optional<int>& state) { return state && InputHealthPresenter::isThrottled(*state); }

// Sums energyWh over the given rows; an empty list gives 0, which cards shows as a dash.
double energySum(const std::vector<HeatRow>& rows) {
    double total = 0;
    for (const auto& row : rows) total += row.usage.energyWh;
    return total;
}

// Negative: a before b; positive: after; 0: a tie for this comparator.
int compare(const HeatRow& a, const HeatRow& b, HeatColumn column) {
    // A three-way result built from operator< alone: names compare as strings and the other
    // columns as numbers. Equal values give 0, which lets sorted fall through to its next
    // comparator.
    const auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
        case HeatColumn::name: return cmp(a.usage.name, b.usage.name);
        case HeatColumn::energyWh: return cmp(a.usage.energyWh, b.usage.energyWh);
        case HeatColumn::avgWatts: return cmp(a.usage.avgWatts, b.usage.avgWatts);
        case HeatColumn::peakWatts: return cmp(a.usage.peakWatts, b.usage.peakWatts);
        case HeatColumn::cpuAvg: return cmp(a.usage.cpuAvg, b.usage.cpuAvg);
        case HeatColumn::samples: return cmp(a.usage.samples, b.usage.samples);
    }
    // Reached only for a value outside the six enum cases, which is treated as a tie.
    return 0;
}

}  // namespace

bool ThermalPresenter::isSelf(const std::string& name) {
    // Lower-cases a copy through unsigned char so tolower never gets a negative value. The name
    // must be exactly quarn, while quarnagent may appear anywhere, so QuarnAgent-Helper matches.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "quarn" || lower.find("quarnagent") != std::string::npos;
}

std::string ThermalPresenter::wattHours(double value) {
    // Three ranges: below 0.001 Wh, one decimal in mWh (0.0004 gives 0.4 mWh); below 0.1 Wh, whole
    // mWh (0.05 gives 50 mWh); otherwise two decimals in Wh (1.234 gives 1.23 Wh).
    if (value < 0.001) return formatText("%.1f mWh", formatArgs(value * 1000));
    if (value < 0.1) return formatText("%.0f mWh", formatArgs(value * 1000));
    return formatText("%.2f Wh", formatArgs(value));
}

std::string ThermalPresenter::watts(double value) {
    // Below 1 W the value is shown in whole milliwatts (0.25 gives 250 mW), otherwise with two
    // decimals in watts.
    if (value < 1) return formatText("%.0f mW", formatArgs(value * 1000));
    return formatText("%.2f W", formatArgs(value));
}

std::string ThermalPresenter::thermalText(std::optional<int> state) {
    // An absent state is passed on as -1, outside the 0 to 3 range that HeatSignals documents.
    return InputHealthPresenter::thermalText(state.value_or(-1));
}

std::vector<HeatRow> ThermalPresenter::allRows(const std::vector<EnergyUsage>& usage) {
    std::vector<HeatRow> out;
    out.reserve(usage.size());
    // The self flag is decided once here, so later filtering and cells need not match names again.
    for (const auto& entry : usage) out.push_back({entry, isSelf(entry.name)});
    return out;
}

std::vector<HeatRow> ThermalPresenter::rows(const std::vector<HeatRow>& all, bool includeSelf) {
    // With includeSelf the whole list comes back as a copy. Otherwise the app's rows are dropped
    // and the rest keep their order.
    if (includeSelf) return all;
    std::vector<HeatRow> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const HeatRow& row) { return !row.isSelf; });
    return out;
}

std::vector<HeatRow> ThermalPresenter::selfRows(const std::vector<HeatRow>& all) {
    std::vector<HeatRow> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const HeatRow& row) { return row.isSelf; });
    return out;
}

std::vector<HeatRow> ThermalPresenter::sorted(std::vector<HeatRow> rows, const std::vector<HeatSort>& order) {
    // Each comparator decides only when its column differs, and descending flips that decision.
    // Rows equal in every comparator keep their incoming order because the sort is stable, so an
    // empty order leaves the list as given.
    std::stable_sort(rows.begin(), rows.end(), [&](const HeatRow& a, const HeatRow& b) {
        for (const auto& sort : order) {
            const int c = compare(a, b, sort.column);
            if (c != 0) return sort.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // The cut comes after the sort, so the rows kept are the top 30 by the chosen order.
    if (rows.size() > maxRows) rows.resize(maxRows);
    return rows;
}

std::vector<HeatCard> ThermalPresenter::cards(const HeatSignals& heat, const std::vector<HeatRow>& rows,
                                                const std::vector<HeatRow>& selfRows) {
    // The energy card totals only the rows passed in, which leave out the app's own processes
    // unless the caller included them; the self card totals selfRows on its own.
    const double energy = energySum(rows);
    // Above 25 percent counts as busy, the same threshold the verdict uses.
    const bool busyCompositor = heat.compositorCPU && *heat.compositorCPU > 25;
    std::string energyText = energy > 0 ? wattHours(energy) : Fmt::emDash;
    std::string selfText = selfRows.empty() ? Fmt::emDash : wattHours(energySum(selfRows));
    // Without per-process energy, both figures read Not measured, replacing the dash or total set
    // above.
    if (!heat.energyMeasured) energyText = selfText = T("Not measured");
    // Fixed card order. An absent power-saver flag shows a dash, true shows On and false shows
    // Off. The energy card turns orange only when the total exceeds 3 Wh.
    return {
        {T("Thermal state"), thermalText(heat.thermalState), isSerious(heat.thermalState) ? Tint::orange : Tint::primary},
        {T("Power saver"), !heat.lowPowerMode ? Fmt::emDash : *heat.lowPowerMode ? T("On") : T("Off"),
         Tint::secondary},
        {T("Compositor CPU"), heat.compositorCPU ? Fmt::percent(*heat.compositorCPU) : Fmt::emDash,
         busyCompositor ? Tint::orange : Tint::primary},
        {T("Energy in window"), energyText, energy > 3 ? Tint::orange : Tint::primary},
        {T("Quarn self"), selfText, Tint::secondary},
    };
}

HeatVerdict ThermalPresenter::verdict(const HeatSignals& heat, const std::vector<HeatRow>& rows) {
    // Checks run in priority order and the first hit wins: throttling, then a leading row above
    // 0.2 Wh, then a busy compositor, then unmeasured energy, then the all-clear.
    if (isSerious(heat.thermalState)) {
        return {"thermometer.high", Tint::orange,
                T("The computer is thermally throttled. Heat is already affecting performance; look for the process "
                  "with sustained energy or CPU use.")};
    }
    // front() is the highest-energy row only when the caller passes a list sorted that way. A top
    // row of 0.35 Wh is named here; one of 0.15 Wh falls through to the next check.
    if (!rows.empty() && rows.front().usage.energyWh > 0.2) {
        return {"flame", Tint::orange,
                T("%@ consumed the most energy in this window (%@). This is a power proxy, not a temperature sensor.",
                  outside_text::line(rows.front().usage.name), wattHours(rows.front().usage.energyWh))};
    }
    if (heat.compositorCPU && *heat.compositorCPU > 25) {
        return {"display", Tint::orange,
                T("The compositor is using %@ CPU. Compositor/GPU load is a likely heat source even when app CPU is "
                  "low.",
                  Fmt::percent(*heat.compositorCPU))};
    }
    // Nothing measured is no all-clear: say what was not measured.
    if (!heat.energyMeasured) {
        return {"info.circle", Tint::secondary,
                T("No heat candidate can be named: energy is not measured per app on this system.")};
    }
    // Reached only when energy is measured and no check above crossed its threshold.
    return {"checkmark.circle", Tint::secondary,
            T("No strong heat candidate in this window. Heat can lag behind CPU/energy by seconds.")};
}

std::string ThermalPresenter::energyNote(const HeatSignals& heat) {
    if (!heat.energyMeasured) {
        return T("This system keeps no per-process energy counter, so no energy is measured per app; the "
                 "compositor and thermal state are shown separately.");
    }
    return T("Energy is aggregated from per-process energy counters. Other users' processes are not readable; the "
             "compositor and thermal state are shown separately.");
}

std::string ThermalPresenter::emptyText(const HeatSignals& heat) {
    // Waiting fills no table where nothing is measured, so the text does not ask for it.
    if (!heat.energyMeasured) {
        return T("This system keeps no per-process energy counter, so Quarn measures no energy per app and has no "
                 "heat candidates to rank.");
    }
    return T("No energy history yet. Leave Quarn running for a few minutes; the 1-hour window fills first.");
}

std::string ThermalPresenter::subtitle(const HeatSignals& heat) {
    if (!heat.energyMeasured) return T("The machine's heat signals; energy per app is not measured here.");
    return T("Which app consumed the most energy in the selected window.");
}

std::string ThermalPresenter::footer(const HeatSignals& heat) {
    if (!heat.energyMeasured) {
        return T("The system does not expose a per-app temperature either. Watch the thermal state and the "
                 "compositor's CPU here and sustained CPU on the Now page; a process that uses GPU or wakes hardware "
                 "may generate heat without a high CPU number.");
    }
    return T("The system does not expose a per-app temperature. Quarn ranks processes by measured energy over the "
             "selected window; a process that uses GPU or wakes hardware may generate heat without a high CPU number. "
             "Use this as a candidate list, not proof.");
}

HeatCells ThermalPresenter::cells(const HeatRow& row) {
    const auto& usage = row.usage;
    HeatCells out;
    // Process and kind names come from outside the app and pass through outside_text::line before
    // display.
    out.name = outside_text::line(usage.name);
    out.showSelfBadge = row.isSelf;
    // An empty kind string counts as absent, so the cell shows nothing rather than a blank label.
    if (usage.kind && !usage.kind->empty()) out.kind = outside_text::line(*usage.kind);
    out.energy = wattHours(usage.energyWh);
    // Row thresholds differ from the card and verdict ones: energy above 0.5 Wh and a CPU average
    // above 20 percent turn orange.
    out.energyTint = usage.energyWh > 0.5 ? Tint::orange : Tint::primary;
    out.average = watts(usage.avgWatts);
    out.peak = watts(usage.peakWatts);
    out.cpu = Fmt::percent(usage.cpuAvg);
    out.cpuTint = usage.cpuAvg > 20 ? Tint::orange : Tint::primary;
    out.samples = std::to_string(usage.samples);
    return out;
}

std::vector<std::string> ThermalPresenter::headers() {
    // The header order matches the HeatColumn values from name to samples.
    return {T("App / Process"), T("Energy in window"), T("Average"), T("Peak"), T("CPU avg"), T("Samples")};
}

std::vector<std::pair<std::string, int64_t>> ThermalPresenter::windowOptions() {
    return {{T("1 hour"), 1}, {T("12 hours"), 12}, {T("24 hours"), 24}};
}

std::string ThermalPresenter::updatedText(std::optional<double> lastSampleAt) {
    if (!lastSampleAt) return T("Updated %@", Fmt::emDash);
    // Unix seconds become whole milliseconds by truncation; for example, 1700000000.5 gives
    // 1700000000500 ms. Only the local short time of day is shown, never the date.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*lastSampleAt * 1000.0));
    return T("Updated %@", QLocale().toString(time.time(), QLocale::ShortFormat).toStdString());
}

}  // namespace quarn
