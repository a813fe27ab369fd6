// What the input-health page shows: the four health cards, the warnings or
// the all-clear line, the event-tap rows and the header's scan time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
#include "kit/inspect/DisplayScanner.h"
#include "kit/inspect/EventTapScanner.h"

namespace quarn {

struct InputText {
    std::string text;
    Tint tint = Tint::primary;
    friend bool operator==(const InputText&, const InputText&) = default;
};

// A health card: title over a tinted value.
struct InputChip {
    std::string title;
    std::string value;
    Tint tint = Tint::primary;
};

// A warning line, or the all-clear line.
struct InputWarning {
    std::string symbol;
    std::string text;
    Tint tint = Tint::orange;
};

// The cells of one event tap.
struct InputTapRow {
    std::string id;             // "<pid>-<index>", the row identity
    std::string name;
    bool activeBadge = false;   // "ACTIVE" beside the name
    std::string pid;            // "pid N", not localised
    InputText mode;             // "active" or "listen"
    InputText enabled;          // "On" or "Off"
    std::string point;
    InputText avgLatency;
    std::string maxLatency;
    std::string events;
    friend bool operator==(const InputTapRow&, const InputTapRow&) = default;
};

// What the page reads besides its scans.
struct InputHealthInput {
    std::optional<double> compositorCPU;    // percent of one core; absent without a compositor process
    int thermalState = 0;                   // 0 nominal … 3 critical; other values unknown
    std::optional<bool> lowPowerMode;       // absent when no source can say: shown as "—"
    DisplayInfo display;
    std::vector<EventTapInfo> taps;         // in the scanner's order
};

class InputHealthPresenter {
public:
    // The Quartz event types of key presses, clicks, moves and scrolling.
    static constexpr uint64_t inputEventMask = 0x401C3E;
    // CPU of the compositor above which it is called out, percent of one core.
    static constexpr double compositorLimit = 25.0;
    // Milliseconds of average latency above which a tap is called slow.
    static constexpr double slowTapMicros = 1000.0;
    // The time of the scan before the first one: 0001-01-01 00:00:00 UTC.
    static constexpr double farPast = -62135596800.0;
    // Seconds between two scans while the page is shown.
    static constexpr int scanIntervalSeconds = 5;

    // "0 µs", "12.5 µs", "1.0 ms", ">5 s".
    static std::string micros(double value);
    static std::string thermalText(int state);
    static bool isThrottled(int state) { return state == 2 || state == 3; }
    // Active, enabled taps that take key, click, move or scroll events.
    static std::vector<EventTapInfo> activeInputTaps(const std::vector<EventTapInfo>& taps);
    // "60 Hz · 2×", or "2×" without a refresh rate; not localised.
    static std::string displayText(const DisplayInfo& display);

    static std::vector<InputChip> cards(const InputHealthInput& input);
    static std::vector<InputWarning> warnings(const InputHealthInput& input);
    static InputTapRow tapRow(const EventTapInfo& tap);
    static std::vector<std::string> columnHeaders();

    // "Updated 14:05:09" from the scan's time of day (the app's one
    // time-of-day-with-seconds text).
    static std::string updatedText(const std::string& timeOfDay);

    static std::string title();
    static std::string subtitle();
    static std::string refreshHelp();
    static std::string tapsTitle();
    static std::string tapsNote();
    static std::string tapsRegistrationNote();
    static std::string noTapsText();
    static std::string explanation();
};

}  // namespace quarn
