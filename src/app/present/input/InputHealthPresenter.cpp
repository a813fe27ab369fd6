/*
 * Turns one input-health snapshot into the page's texts. cards() builds the four health chips.
 * warnings() builds the warning lines, then at most one closing line: either an
 * unmeasured-compositor note or an all-clear. tapRow() builds one table row per event tap. cards
 * and warnings share the compositorLimit threshold and the state-2-or-3 throttling rule, and
 * warnings counts taps through activeInputTaps. Every function is static and reads only its
 * arguments, so calls can come in any order.
 */
#include "app/present/input/InputHealthPresenter.h"

#include <charconv>
#include <cmath>

#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// An absent CPU reading counts as calm here, so a caller that must tell "unmeasured" from "calm"
// checks compositorCPU itself, as warnings() does. A reading of exactly 25 is still calm.
bool calmCompositor(const InputHealthInput& input) {
    return !input.compositorCPU || *input.compositorCPU <= InputHealthPresenter::compositorLimit;
}

// The shortest decimal that reads back as `value`, with at least one digit
// after the point.
std::string shortestDecimal(double value) {
    char buffer[400];
    // std::to_chars in fixed form without a precision writes the shortest fixed text that reads
    // back to the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole value comes out without a point: 12 gives "12", which becomes "12.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string InputHealthPresenter::micros(double value) {
    // Exactly zero reads "0 µs" rather than "0.0 µs".
    if (value == 0) return "0 \u00B5s";
    // Only values above five million are cut off; exactly 5,000,000 still gives "5000.0 ms".
    if (value > 5'000'000) return ">5 s";
    // From 1000 up the figure switches to milliseconds with one decimal, so 1500 gives "1.5 ms".
    // Smaller values keep every significant digit, so 12.5 gives "12.5 µs".
    if (value >= 1000) return formatText("%.1f ms", formatArgs(value / 1000));
    return shortestDecimal(value) + " \u00B5s";
}

// States 2 and 3 are the ones isThrottled reports, so they are the states that cards() tints
// orange and warnings() calls out.
std::string InputHealthPresenter::thermalText(int state) {
    switch (state) {
        case 0: return T("Nominal");
        case 1: return T("Fair");
        case 2: return T("Serious");
        case 3: return T("Critical");
        default: return T("Unknown");
    }
}

// Keeps a copy of each tap that is active, is enabled and shares at least one bit of eventBits
// with inputEventMask, in the input order. A listen-only or disabled tap never counts toward the
// warning.
std::vector<EventTapInfo> InputHealthPresenter::activeInputTaps(const std::vector<EventTapInfo>& taps) {
    std::vector<EventTapInfo> kept;
    for (const auto& tap : taps) {
        if (tap.active && tap.enabled && (tap.eventBits & inputEventMask) != 0) kept.push_back(tap);
    }
    return kept;
}

std::string InputHealthPresenter::displayText(const DisplayInfo& display) {
    const std::string count = std::to_string(display.count) + "\u00D7";
    // A refresh of zero or below means no rate is known, so only the display count shows.
    if (display.mainRefresh <= 0) return count;
    // std::round takes halves away from zero: a main refresh of 59.94 with two displays gives "60
    // Hz · 2×".
    const auto hertz = static_cast<int64_t>(std::round(display.mainRefresh));
    return std::to_string(hertz) + " Hz \u00B7 " + count;
}

std::vector<InputChip> InputHealthPresenter::cards(const InputHealthInput& input) {
    std::vector<InputChip> chips;
    // The chips come in a fixed order: compositor, thermal, power saver, display. The compositor
    // chip is orange only strictly above compositorLimit, so 30 is orange and 25 is primary.
    // Without a reading it shows an em dash.
    if (input.compositorCPU) {
        const bool busy = *input.compositorCPU > compositorLimit;
        chips.push_back({T("Compositor CPU"), Fmt::percent(*input.compositorCPU), busy ? Tint::orange : Tint::primary});
    } else {
        chips.push_back({T("Compositor CPU"), Fmt::emDash, Tint::primary});
    }
    chips.push_back({T("Thermal"), thermalText(input.thermalState),
                     isThrottled(input.thermalState) ? Tint::orange : Tint::primary});
    // An absent lowPowerMode shows the em dash, true shows "On" and false shows "Off".
    chips.push_back({T("Power saver"), !input.lowPowerMode ? Fmt::emDash : *input.lowPowerMode ? T("On") : T("Off"),
                     Tint::secondary});
    chips.push_back({T("Display"), displayText(input.display), Tint::secondary});
    return chips;
}

// Lines come in a fixed order: compositor, thermal, taps, then at most one closing line.
std::vector<InputWarning> InputHealthPresenter::warnings(const InputHealthInput& input) {
    std::vector<InputWarning> lines;
    if (!calmCompositor(input)) {
        lines.push_back({"exclamationmark.triangle.fill",
                         T("The compositor is using %@ CPU. Its load can make input feel heavy even when memory "
                           "is free.",
                           Fmt::percent(*input.compositorCPU)),
                         Tint::orange});
    }
    if (isThrottled(input.thermalState)) {
        lines.push_back({"thermometer.high",
                         T("The computer is thermally throttled; input can lag until it cools down."), Tint::orange});
    }
    // Counted once and used both for the tap warning and for choosing the closing line.
    const auto active = activeInputTaps(input.taps);
    if (!active.empty()) {
        lines.push_back({"keyboard.badge.exclamationmark",
                         T("%d ACTIVE event taps are in the input path. They wait for their callback before the event "
                           "is delivered.",
                           active.size()),
                         Tint::orange});
    }
    // A closing line appears only when no active taps exist. Throttling takes no part in this
    // choice, so the thermal warning can stand beside either line, while a busy compositor gets
    // neither line.
    if (active.empty() && !input.compositorCPU) {
        // An unknown compositor is not a calm one: no all-clear over it.
        lines.push_back({"info.circle",
                         T("The compositor's load is not measured (no known compositor runs), so a software "
                           "bottleneck cannot be ruled out. Check Bluetooth/USB input, display cable, or compare with "
                           "a wired mouse/keyboard."),
                         Tint::secondary});
    } else if (active.empty() && calmCompositor(input)) {
        lines.push_back({"checkmark.circle",
                         T("No obvious software bottleneck found. Check Bluetooth/USB input, display cable, or compare "
                           "with a wired mouse/keyboard."),
                         Tint::secondary});
    }
    return lines;
}

InputTapRow InputHealthPresenter::tapRow(const EventTapInfo& tap) {
    InputTapRow row;
    row.id = tap.id();
    row.name = outside_text::line(tap.name);
    row.activeBadge = tap.active;
    row.pid = "pid " + std::to_string(tap.pid);
    // Mode is orange only for a tap that is both active and enabled, the same pair activeInputTaps
    // requires. An active but disabled tap is secondary.
    if (tap.active) {
        row.mode = {T("active"), tap.enabled ? Tint::orange : Tint::secondary};
    } else {
        row.mode = {T("listen"), Tint::secondary};
    }
    row.enabled = tap.enabled ? InputText{T("On"), Tint::primary} : InputText{T("Off"), Tint::tertiary};
    row.point = outside_text::line(tap.point);
    // An average above slowTapMicros (1000) is orange, so 1200 shows "1.2 ms" in orange. The
    // maximum is never tinted.
    row.avgLatency = {micros(tap.avgMicros), tap.avgMicros > slowTapMicros ? Tint::orange : Tint::primary};
    row.maxLatency = micros(tap.maxMicros);
    row.events = outside_text::line(tap.events);
    return row;
}

std::vector<std::string> InputHealthPresenter::columnHeaders() {
    return {T("Process"), T("Mode"), T("Enabled"), T("Point"), T("Avg latency"), T("Max"), T("Events")};
}

std::string InputHealthPresenter::updatedText(const std::string& timeOfDay) { return T("Updated %@", timeOfDay); }

std::string InputHealthPresenter::title() { return T("Input health"); }
std::string InputHealthPresenter::subtitle() { return T("Keyboard, mouse, compositor and event taps."); }
std::string InputHealthPresenter::refreshHelp() { return T("Refresh"); }
std::string InputHealthPresenter::tapsTitle() { return T("Event taps"); }
std::string InputHealthPresenter::tapsNote() {
    return T("Linux keeps no list of event taps (the hooks through which a program can watch or hold up keyboard and "
             "mouse input), so none can be listed or timed here.");
}
std::string InputHealthPresenter::tapsRegistrationNote() {
    return T("One process can register multiple taps; each row is one registration. Disabled taps are inactive.");
}
std::string InputHealthPresenter::noTapsText() { return T("No readable event taps."); }
std::string InputHealthPresenter::explanation() {
    return T("The system does not expose per-app mouse/keyboard ownership. This page shows the compositor, the "
             "thermal state and the displays. A process named here is a candidate, not proof that it caused the lag.");
}

}  // namespace quarn
