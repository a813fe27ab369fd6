/*
 * Tests for ThermalPresenter, whose static functions turn per-process energy records and machine
 * heat signals into display text and tints. Each test builds rows with allRows from EnergyUsage
 * values made by the helper, then passes them on. rows and selfRows split the app's own processes
 * from the others; cards, verdict and the notes read those rows together with HeatSignals; sorted
 * and cells serve the table. The cases pin the thresholds at which a tint turns orange and at
 * which a verdict names a candidate.
 */
#include <gtest/gtest.h>

#include "app/present/thermal/ThermalPresenter.h"

namespace quarn {
namespace {

// Only energy, CPU and samples vary between tests: avgWatts copies the energy and peakWatts
// doubles it. The default of 10 samples is what the Cells test reads back as "10".
EnergyUsage usage(std::string name, double wh, double cpu = 1, int64_t samples = 10) {
    EnergyUsage u;
    u.key = name;
    u.name = std::move(name);
    u.energyWh = wh;
    u.avgWatts = wh;
    u.peakWatts = wh * 2;
    u.cpuAvg = cpu;
    u.samples = samples;
    return u;
}

// Returns row names in their order, so that a filtered or sorted result compares as one list.
std::vector<std::string> names(const std::vector<HeatRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.usage.name);
    return out;
}

TEST(ThermalPresenterTest, Formatters) {
    // Below 0.1 Wh the text is in mWh (0.05 gives "50 mWh", 0.0005 gives "0.5 mWh"). From 0.1 Wh
    // on it is in Wh with two decimals.
    const std::vector<std::pair<double, const char*>> wattHours = {
        {0, "0.0 mWh"}, {0.0005, "0.5 mWh"}, {0.05, "50 mWh"}, {0.1, "0.10 Wh"}, {2.5, "2.50 Wh"}};
    for (const auto& [value, text] : wattHours) EXPECT_EQ(ThermalPresenter::wattHours(value), text) << value;
    // Below 1 W the text is in whole milliwatts (0.004 gives "4 mW"). At 1 W it switches to watts
    // with two decimals.
    const std::vector<std::pair<double, const char*>> watts = {{0.004, "4 mW"}, {0.5, "500 mW"}, {1, "1.00 W"}};
    for (const auto& [value, text] : watts) EXPECT_EQ(ThermalPresenter::watts(value), text) << value;
    EXPECT_EQ(ThermalPresenter::thermalText(0), "Nominal");
    EXPECT_EQ(ThermalPresenter::thermalText(3), "Critical");
    EXPECT_EQ(ThermalPresenter::thermalText(std::nullopt), "Unknown");
}

TEST(ThermalPresenterTest, OwnRows) {
    // The accepted names are exactly "Quarn" in some case, or contain "quarnagent" in any case.
    // The rejected "Quarn Tools" and "quarn2" show that starting with Quarn is not enough.
    for (const char* own : {"Quarn", "QUARNAGENT", "QuarnAgentBeta", "my-quarnagent"}) {
        EXPECT_TRUE(ThermalPresenter::isSelf(own)) << own;
    }
    for (const char* other : {"Quarn Tools", "quarn2", "Firefox"}) EXPECT_FALSE(ThermalPresenter::isSelf(other)) << other;

    const auto all = ThermalPresenter::allRows({usage("Firefox", 1), usage("Quarn", 0.3), usage("bash", 0.1)});
    // With own rows hidden, Quarn drops out and the others keep the order they came in.
    EXPECT_EQ(names(ThermalPresenter::rows(all, false)), (std::vector<std::string>{"Firefox", "bash"}));
    EXPECT_EQ(names(ThermalPresenter::rows(all, true)), (std::vector<std::string>{"Firefox", "Quarn", "bash"}));
    EXPECT_EQ(names(ThermalPresenter::selfRows(all)), (std::vector<std::string>{"Quarn"}));
}

TEST(ThermalPresenterTest, OwnToggleChangesTheCards) {
    const auto all = ThermalPresenter::allRows({usage("Quarn", 0.25), usage("QuarnAgent", 0)});
    const HeatSignals signals;
    // The visible rows and the own rows go in separately. Card 3 sums the visible rows' energy,
    // and card 4 sums the own rows'.
    auto cards = ThermalPresenter::cards(signals, ThermalPresenter::rows(all, false), ThermalPresenter::selfRows(all));
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[3].value, "\u2014");   // nothing but the app's own in the window
    EXPECT_EQ(cards[4].value, "0.25 Wh");  // own energy
    // With own rows shown, card 3 sums Quarn's 0.25 and QuarnAgent's 0, giving 0.25 Wh.
    cards = ThermalPresenter::cards(signals, ThermalPresenter::rows(all, true), ThermalPresenter::selfRows(all));
    EXPECT_EQ(cards[3].value, "0.25 Wh");
    // No own rows at all gives a dash. Own rows whose energy sums to zero give a figure instead,
    // as the next check shows.
    EXPECT_EQ(ThermalPresenter::cards(signals, {}, {})[4].value, "\u2014");
    // Own rows whose energy is 0 still show the sum.
    EXPECT_EQ(ThermalPresenter::cards(signals, {}, ThermalPresenter::allRows({usage("Quarn", 0)}))[4].value,
              "0.0 mWh");
}

TEST(ThermalPresenterTest, CardsWithoutSignalsAndThresholds) {
    // Nothing readable: no thermal level, no low-power mode, no compositor process.
    auto cards = ThermalPresenter::cards({}, {}, {});
    // An unreadable thermal level still gets the neutral tint.
    EXPECT_EQ(cards[0].value, "Unknown");
    EXPECT_EQ(cards[0].tint, Tint::primary);
    EXPECT_EQ(cards[1].value, "\u2014") << "no source says whether power is saved";
    EXPECT_EQ(cards[2].title, "Compositor CPU");
    EXPECT_EQ(cards[2].value, "\u2014");

    // Fields in order: thermal level 2, low-power mode on, compositor CPU 25%.
    HeatSignals hot{2, true, 25.0};
    const auto exactly3 = ThermalPresenter::allRows({usage("A", 3)});
    cards = ThermalPresenter::cards(hot, exactly3, {});
    // Level 2 already tints the thermal card orange.
    EXPECT_EQ(cards[0].tint, Tint::orange);
    EXPECT_EQ(cards[1].value, "On");
    hot.lowPowerMode = false;
    EXPECT_EQ(ThermalPresenter::cards(hot, exactly3, {})[1].value, "Off");
    // These checks read the cards built above, with low-power mode still on.
    EXPECT_EQ(cards[2].value, "25.0%");
    EXPECT_EQ(cards[2].tint, Tint::primary);
    EXPECT_EQ(cards[3].tint, Tint::primary);
    // The tints turn orange only above the bounds: CPU 25.0% stays primary and 25.1% is orange.
    // Energy of 3 Wh stays primary and 3.01 Wh is orange.
    hot.compositorCPU = 25.1;
    cards = ThermalPresenter::cards(hot, ThermalPresenter::allRows({usage("A", 3.01)}), {});
    EXPECT_EQ(cards[2].tint, Tint::orange);
    EXPECT_EQ(cards[3].tint, Tint::orange);
}

TEST(ThermalPresenterTest, Verdict) {
    // Firefox comes first with only 0.21 Wh, ahead of bash with 5 Wh. The verdict must still name
    // Firefox, because it takes the first row as given, not the largest.
    const auto big = ThermalPresenter::allRows({usage("Firefox", 0.21), usage("bash", 5)});
    const auto small = ThermalPresenter::allRows({usage("Firefox", 0.2)});
    struct Case {
        const char* name;
        HeatSignals signals;
        std::vector<HeatRow> rows;
        const char* symbol;
    };
    // Precedence traced by the cases: a thermal level of 2 or 3 wins over everything. An energy
    // candidate above 0.2 Wh beats a busy compositor. The compositor counts only above 25%.
    // Otherwise the verdict is the all-clear, or info.circle when energy is unmeasured. "{}" gives
    // the all-clear while an explicit false fourth field does not, so energy counts as measured by
    // default.
    const std::vector<Case> cases = {
        {"throttled wins", {3, false, 90.0}, big, "thermometer.high"},
        {"first row in the model's order", {1, false, 90.0}, big, "flame"},
        {"0.2 Wh is not enough", {}, small, "checkmark.circle"},
        {"busy compositor", {0, false, 25.5}, small, "display"},
        {"compositor at 25", {0, false, 25.0}, small, "checkmark.circle"},
        {"nothing", {}, {}, "checkmark.circle"},
        {"no energy measured at all", {std::nullopt, false, std::nullopt, false}, {}, "info.circle"},
        {"no energy measured, calm compositor", {0, false, 3.0, false}, {}, "info.circle"},
        {"no energy measured, busy compositor", {0, false, 40.0, false}, {}, "display"},
        {"no energy measured, throttled", {2, false, std::nullopt, false}, {}, "thermometer.high"},
    };
    for (const auto& c : cases) EXPECT_EQ(ThermalPresenter::verdict(c.signals, c.rows).symbol, c.symbol) << c.name;
    // The sentence carries the first row's name and its energy, formatted as wattHours does.
    EXPECT_EQ(ThermalPresenter::verdict({}, big).text,
              "Firefox consumed the most energy in this window (0.21 Wh). This is a power proxy, not a temperature "
              "sensor.");
    // The calm all-clear uses the secondary tint.
    EXPECT_EQ(ThermalPresenter::verdict({}, {}).tint, Tint::secondary);
    // No all-clear over figures that were never measured.
    EXPECT_EQ(ThermalPresenter::verdict({std::nullopt, false, std::nullopt, false}, {}).text,
              "No heat candidate can be named: energy is not measured per app on this system.");
}

// Where the platform bills no energy to processes, waiting fills no table:
// the energy figures and the empty table say that nothing is measured.
TEST(ThermalPresenterTest, WithoutMeasuredEnergyTheFiguresSaySo) {
    // One row per measurement mode. It holds the own rows and the expected energy card, own card,
    // empty-table text and energy note.
    struct Case {
        const char* name;
        bool measured;
        std::vector<HeatRow> self;
        const char* energy;
        const char* own;
        const char* empty;
        const char* note;
    };
    const char* const wait = "No energy history yet. Leave Quarn running for a few minutes; the 1-hour window fills first.";
    const char* const none = "This system keeps no per-process energy counter, so Quarn measures no energy per app and "
                             "has no heat candidates to rank.";
    const char* const counted = "Energy is aggregated from per-process energy counters. Other users' processes are not "
                                "readable; the compositor and thermal state are shown separately.";
    const char* const uncounted = "This system keeps no per-process energy counter, so no energy is measured per app; "
                                  "the compositor and thermal state are shown separately.";
    // When energy is measured, an empty table shows a dash and invites waiting. When it is not,
    // both energy cards say "Not measured", even with no rows to sum.
    const Case cases[] = {
        {"measured, no history yet", true, {}, "\u2014", "\u2014", wait, counted},
        {"measured, own rows", true, ThermalPresenter::allRows({usage("Quarn", 0.25)}), "\u2014", "0.25 Wh", wait,
         counted},
        {"not measured", false, {}, "Not measured", "Not measured", none, uncounted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeatSignals signals;
        signals.energyMeasured = c.measured;
        // The visible rows stay empty, so card 3 depends only on whether energy is measured.
        const auto cards = ThermalPresenter::cards(signals, {}, c.self);
        EXPECT_EQ(cards[3].value, c.energy);
        // Neither a dash nor "Not measured" is a warning, so the tint stays primary.
        EXPECT_EQ(cards[3].tint, Tint::primary);
        EXPECT_EQ(cards[4].value, c.own);
        EXPECT_EQ(ThermalPresenter::emptyText(signals), c.empty);
        EXPECT_EQ(ThermalPresenter::energyNote(signals), c.note);
        // Only a board that has energy figures promises to rank by them.
        const bool promises = ThermalPresenter::footer(signals).find("ranks processes by measured energy") !=
                                  std::string::npos &&
                              ThermalPresenter::subtitle(signals).find("consumed the most energy") != std::string::npos;
        EXPECT_EQ(promises, c.measured);
    }
}

// sorted takes (column, descending) pairs, applied in order. true sorts from largest to smallest,
// and false from smallest up.
TEST(ThermalPresenterTest, SortingAndCut) {
    const auto all = ThermalPresenter::allRows(
        {usage("b", 3, 10, 5), usage("a", 2, 30, 5), usage("c", 1, 20, 9), usage("d", 1, 20, 1)});
    EXPECT_EQ(names(ThermalPresenter::sorted(all, {{HeatColumn::energyWh, true}})),
              (std::vector<std::string>{"b", "a", "c", "d"}));
    // c and d tie at 20% CPU here, and at 1 Wh above; they are expected in the order they were
    // given.
    EXPECT_EQ(names(ThermalPresenter::sorted(all, {{HeatColumn::cpuAvg, true}})),
              (std::vector<std::string>{"a", "c", "d", "b"}));
    // With CPU ascending and samples ascending, b (10%) comes first. Then the 20% tie is split by
    // samples, d (1) before c (9), and a (30%) comes last.
    EXPECT_EQ(names(ThermalPresenter::sorted(all, {{HeatColumn::name, false}})),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // The second comparator breaks ties of the first.
    EXPECT_EQ(names(ThermalPresenter::sorted(all, {{HeatColumn::cpuAvg, false}, {HeatColumn::samples, false}})),
              (std::vector<std::string>{"b", "d", "c", "a"}));
    // Sorting the table leaves the verdict on the model's first row.
    const auto bySamples = ThermalPresenter::sorted(all, {{HeatColumn::samples, true}});
    // c has the most samples, 9.
    EXPECT_EQ(bySamples.front().usage.name, "c");
    // The verdict reads the unsorted rows, whose first entry is b.
    EXPECT_NE(ThermalPresenter::verdict({}, all).text.find("b consumed"), std::string::npos);

    std::vector<EnergyUsage> many;
    // Energies 0 through 30 Wh, one row each, 31 rows in all.
    for (int k = 0; k < 31; ++k) many.push_back(usage("p" + std::to_string(k), k));
    const auto cut = ThermalPresenter::sorted(ThermalPresenter::allRows(many), {{HeatColumn::energyWh, true}});
    // The sorted table is cut to 30 rows, with the largest still first.
    ASSERT_EQ(cut.size(), 30u);
    EXPECT_EQ(cut.front().usage.name, "p30");
}

TEST(ThermalPresenterTest, Cells) {
    // The name matches the own-app rule, so the row gets the self badge.
    auto row = ThermalPresenter::allRows({usage("QuarnAgent", 0.5, 20)})[0];
    row.usage.kind = "agent";
    auto cells = ThermalPresenter::cells(row);
    EXPECT_TRUE(cells.showSelfBadge);
    EXPECT_EQ(cells.kind, "agent");
    EXPECT_EQ(cells.energy, "0.50 Wh");
    // The tints turn orange only above 0.5 Wh energy and above 20% CPU, as the values set below
    // show.
    EXPECT_EQ(cells.energyTint, Tint::primary);
    EXPECT_EQ(cells.cpuTint, Tint::primary);
    EXPECT_EQ(cells.samples, "10");
    row.usage.energyWh = 0.51;
    row.usage.cpuAvg = 20.1;
    row.usage.kind = "";
    cells = ThermalPresenter::cells(row);
    EXPECT_EQ(cells.energyTint, Tint::orange);
    EXPECT_EQ(cells.cpuTint, Tint::orange);
    // An empty kind is not shown at all, rather than shown as an empty text.
    EXPECT_FALSE(cells.kind);
}

}  // namespace
}  // namespace quarn
