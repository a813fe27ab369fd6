/*
 * Tests InputHealthPresenter's static formatting: latency text, which event taps count as active
 * input taps, warning lines, the four summary cards, per-tap row cells and the localized "Updated"
 * line. Each test builds plain inputs with tap() or an InputHealthInput aggregate and calls one
 * presenter method directly. The only shared state is the L10n language, which the fixture puts
 * back to English before and after every test, so a test that switches to Chinese cannot leak into
 * the next one.
 */
#include <gtest/gtest.h>

#include "app/present/input/InputHealthPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Builds a tap whose index equals its pid and whose maxMicros is twice avg. With avg 1500 the
// row's max latency is 3000 µs, shown as "3.0 ms".
EventTapInfo tap(int32_t pid, bool active, bool enabled, uint64_t bits, double avg = 10) {
    EventTapInfo made;
    made.pid = pid;
    made.index = pid;
    made.name = "tapper" + std::to_string(pid);
    made.active = active;
    made.enabled = enabled;
    made.eventBits = bits;
    made.avgMicros = avg;
    made.maxMicros = avg * 2;
    made.point = "Session";
    made.events = "keyDown";
    return made;
}

// Reduces each warning to its symbol, so the table cases check only which warnings appear and in
// what order.
std::vector<std::string> warningTexts(const InputHealthInput& input) {
    std::vector<std::string> out;
    for (const auto& w : InputHealthPresenter::warnings(input)) out.push_back(w.symbol);
    return out;
}

class InputHealthPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// Below 1000 µs the value keeps all of its digits, with at least one decimal, so a widened float
// shows its full double value. Zero prints bare. From 1000 µs up to exactly 5,000,000 µs it is
// milliseconds with one decimal, and one microsecond more becomes ">5 s".
TEST_F(InputHealthPresenterTest, LatencyTexts) {
    const struct {
        double micros;
        const char* expected;
    } cases[] = {
        {0, "0 \u00B5s"},
        {12, "12.0 \u00B5s"},
        {999.5, "999.5 \u00B5s"},
        {static_cast<double>(12.3f), "12.300000190734863 \u00B5s"},  // a single-precision reading widened
        {1000, "1.0 ms"},
        {5'000'000, "5000.0 ms"},
        {5'000'001, ">5 s"},
    };
    // Streaming the input value labels the failing case.
    for (const auto& c : cases) EXPECT_EQ(InputHealthPresenter::micros(c.micros), c.expected) << c.micros;
}

// A tap counts only when it is active, enabled and has at least one event bit the presenter treats
// as input. Survivors keep their input order, so pids 1 and 5 remain.
TEST_F(InputHealthPresenterTest, ActiveInputTapsNeedActiveEnabledAndAnInputBit) {
    const uint64_t keyDown = 1ull << 10;
    // This mask holds only the bits the case comment calls drags and tablet. None of them is an
    // input bit, so tap 2 is dropped.
    const uint64_t dragsOnly = (1ull << 6) | (1ull << 7) | (1ull << 25) | (1ull << 26) | (1ull << 27);
    const std::vector<EventTapInfo> taps{
        tap(1, true, true, keyDown),     // counts
        tap(2, true, true, dragsOnly),   // drags and tablet only
        tap(3, true, false, keyDown),    // disabled
        tap(4, false, true, keyDown),    // listen-only
        tap(5, true, true, 1ull << 22),  // scroll counts
    };
    const auto active = InputHealthPresenter::activeInputTaps(taps);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].pid, 1);
    EXPECT_EQ(active[1].pid, 5);
}

// Aggregate order is compositor CPU, thermal level, power flag, display info, then taps. Warnings
// come out in the order compositor (above 25.0 only), thermal (level 2 or more), then active taps.
// The all-clear checkmark appears only when nothing warns and the compositor figure is known; an
// unknown figure gives info.circle instead.
TEST_F(InputHealthPresenterTest, WarningsAndAllClearLine) {
    const uint64_t keyDown = 1ull << 10;
    const struct {
        const char* name;
        InputHealthInput input;
        std::vector<std::string> expected;
    } cases[] = {
        {"no compositor, no taps: nothing to clear", {}, {"info.circle"}},
        {"compositor at the limit", {25.0, 0, false, {}, {}}, {"checkmark.circle"}},
        {"compositor above the limit", {25.1, 0, false, {}, {}}, {"exclamationmark.triangle.fill"}},
        {"throttled but calm", {10.0, 2, false, {}, {}}, {"thermometer.high", "checkmark.circle"}},
        {"critical with an active tap",
         {std::nullopt, 3, false, {}, {tap(1, true, true, keyDown)}},
         {"thermometer.high", "keyboard.badge.exclamationmark"}},
        {"everything",
         {40.0, 2, false, {}, {tap(1, true, true, keyDown)}},
         {"exclamationmark.triangle.fill", "thermometer.high", "keyboard.badge.exclamationmark"}},
        {"listen-only tap does not count", {10.0, 0, false, {}, {tap(4, false, true, keyDown)}},
         {"checkmark.circle"}},
        {"unknown compositor with a listen-only tap", {std::nullopt, 0, false, {}, {tap(4, false, true, keyDown)}},
         {"info.circle"}},
    };
    // The case name labels a failing row.
    for (const auto& c : cases) EXPECT_EQ(warningTexts(c.input), c.expected) << c.name;

    // The line over an unknown compositor says what was not measured, not that all is clear.
    const auto unknown = InputHealthPresenter::warnings({});
    // With nothing measured, the only line is the info line, tinted secondary rather than as a
    // success.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].tint, Tint::secondary);
    EXPECT_EQ(unknown[0].text,
              "The compositor's load is not measured (no known compositor runs), so a software bottleneck cannot be "
              "ruled out. Check Bluetooth/USB input, display cable, or compare with a wired mouse/keyboard.");

    // Two active taps make the tap line use the plural count "2 ACTIVE". The CPU figure keeps one
    // decimal.
    InputHealthInput busy{25.1, 0, false, {}, {tap(1, true, true, keyDown), tap(2, true, true, keyDown)}};
    const auto lines = InputHealthPresenter::warnings(busy);
    EXPECT_EQ(lines[0].text,
              "The compositor is using 25.1% CPU. Its load can make input feel heavy even when memory is free.");
    EXPECT_EQ(lines[1].text,
              "2 ACTIVE event taps are in the input path. They wait for their callback before the event is delivered.");
}

// Card order is compositor CPU, thermal, power, displays. An unknown CPU or an unknown power state
// shows an em dash. Thermal levels 0–3 read Nominal/Fair/Serious/Critical, and 7 reads Unknown.
// The display card gives the count with ×, prefixed by the rounded refresh rate only when the rate
// is non-zero (59.94→60, 119.5→120).
TEST_F(InputHealthPresenterTest, CardsForDisplaysThermalAndCompositor) {
    const struct {
        const char* name;
        InputHealthInput input;
        std::vector<std::string> values;
        Tint compositorTint;
        Tint thermalTint;
    } cases[] = {
        {"before the first scan", {std::nullopt, 0, false, {}, {}}, {"\u2014", "Nominal", "Off", "0\u00D7"},
         Tint::primary, Tint::primary},
        {"no source says whether power is saved", {std::nullopt, 0, std::nullopt, {}, {}},
         {"\u2014", "Nominal", "\u2014", "0\u00D7"}, Tint::primary, Tint::primary},
        {"one display without a mode", {12.0, 1, true, {1, 0, 0, 0}, {}}, {"12.0%", "Fair", "On", "1\u00D7"},
         Tint::primary, Tint::primary},
        {"two displays at 59.94 Hz", {25.1, 2, false, {2, 59.94, 2560, 1440}, {}},
         {"25.1%", "Serious", "Off", "60 Hz \u00B7 2\u00D7"}, Tint::orange, Tint::orange},
        {"119.5 Hz rounds up", {std::nullopt, 3, false, {1, 119.5, 0, 0}, {}},
         {"\u2014", "Critical", "Off", "120 Hz \u00B7 1\u00D7"}, Tint::primary, Tint::orange},
        {"unknown thermal state", {std::nullopt, 7, false, {1, 60, 0, 0}, {}},
         {"\u2014", "Unknown", "Off", "60 Hz \u00B7 1\u00D7"}, Tint::primary, Tint::primary},
    };
    for (const auto& c : cases) {
        const auto chips = InputHealthPresenter::cards(c.input);
        // ASSERT first, because the checks below index into all four chips.
        ASSERT_EQ(chips.size(), 4u);
        EXPECT_EQ(chips[0].title, "Compositor CPU") << c.name;
        std::vector<std::string> values;
        for (const auto& chip : chips) values.push_back(chip.value);
        EXPECT_EQ(values, c.values) << c.name;
        // The compositor card turns orange above 25% (25.1). The thermal card turns orange at
        // levels 2 and 3 but stays primary at 1 and 7.
        EXPECT_EQ(chips[0].tint, c.compositorTint) << c.name;
        EXPECT_EQ(chips[1].tint, c.thermalTint) << c.name;
    }
}

// The row id joins pid and index ("7-3"). When a tap is active but disabled, its mode is tinted
// secondary, not orange. An average of 1500 µs is orange while 1000 µs stays primary.
TEST_F(InputHealthPresenterTest, TapRowCells) {
    auto activeOff = tap(7, true, false, 0, 1500);
    // Changing the index away from the pid shows that the id uses both fields.
    activeOff.index = 3;
    auto row = InputHealthPresenter::tapRow(activeOff);
    EXPECT_EQ(row.id, "7-3");
    EXPECT_TRUE(row.activeBadge);
    EXPECT_EQ(row.pid, "pid 7");
    EXPECT_EQ(row.mode.text, "active");
    EXPECT_EQ(row.mode.tint, Tint::secondary);
    EXPECT_EQ(row.enabled.text, "Off");
    EXPECT_EQ(row.enabled.tint, Tint::tertiary);
    EXPECT_EQ(row.avgLatency.text, "1.5 ms");
    EXPECT_EQ(row.avgLatency.tint, Tint::orange);
    EXPECT_EQ(row.maxLatency, "3.0 ms");

    row = InputHealthPresenter::tapRow(tap(8, true, true, 0, 1000));
    EXPECT_EQ(row.mode.tint, Tint::orange);
    EXPECT_EQ(row.enabled.text, "On");
    EXPECT_EQ(row.avgLatency.tint, Tint::primary);

    row = InputHealthPresenter::tapRow(tap(9, false, true, 1ull << 10));
    EXPECT_FALSE(row.activeBadge);
    EXPECT_EQ(row.mode.text, "listen");
}

// The time string is wrapped as given. In Chinese the wording changes but the time must still
// appear verbatim; TearDown undoes the switch.
TEST_F(InputHealthPresenterTest, UpdatedTextWrapsTheTimeOfDay) {
    EXPECT_EQ(InputHealthPresenter::updatedText("00:00:00"), "Updated 00:00:00");
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto chinese = InputHealthPresenter::updatedText("22:13:20");
    EXPECT_NE(chinese, "Updated 22:13:20");
    EXPECT_NE(chinese.find("22:13:20"), std::string::npos);
}

}  // namespace
}  // namespace quarn
