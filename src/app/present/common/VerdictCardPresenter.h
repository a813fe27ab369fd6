// What the memory verdict card shows: the level's colour and symbol, the
// headline and details, and the machine's figure chips with their tints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/ChipContent.h"
#include "app/present/common/Tint.h"
#include "kit/analysis/Verdict.h"
#include "kit/model/MachineSample.h"
#include "kit/model/SwapTrend.h"

namespace quarn {

struct VerdictCardContent {
    Tint level = Tint::green;              // level colour of the icon and the background
    std::string icon;                      // symbol on the level circle
    std::string headline;                  // verdict headline or "Sampling…"
    std::string helpTooltip;               // hover help of the help button
    std::vector<std::string> details;      // the verdict's detail lines
    std::optional<std::string> note;       // the two-second note, only without a verdict
    std::vector<ChipContent> machineChips; // CPU, Load, Processes
    bool showsMemory = false;              // the bar and the memory chips, only with a machine sample
    std::vector<ChipContent> memoryChips;  // Available, Used, Cached, Compressed, swap

    friend bool operator==(const VerdictCardContent&, const VerdictCardContent&) = default;
};

// The help popover's texts, in their order.
struct MemoryExplainerContent {
    std::string title;
    std::string intro;
    std::string decideTitle;
    std::vector<std::string> rules;
    std::string conclusion;
};

class VerdictCardPresenter {
public:
    // 0.4 GiB per hour of swap growth turns the swap chip orange.
    static constexpr double swapAlarmBytesPerHour = 429496729.6;
    // Below this share of available memory the Available chip is orange.
    static constexpr double lowAvailableRatio = 0.08;
    static constexpr double busyCPUPercent = 60;

    static VerdictCardContent present(const std::optional<Verdict>& verdict,
                                      const std::optional<MachineSample>& machine, int64_t processCount,
                                      const std::optional<SwapTrend>& swapTrend);

    // Level 1 orange, level 2 red, anything else and no verdict green.
    static Tint levelTint(const std::optional<Verdict>& verdict);
    static std::string levelIcon(const std::optional<Verdict>& verdict);
    // The swap chip's value: the swap size, with the trend over its span
    // once the trend covers at least half an hour; "None" without any swap.
    static std::string swapValue(const std::optional<MachineSample>& machine, const std::optional<SwapTrend>& trend);
    static Tint swapTint(const std::optional<SwapTrend>& trend);
    static Tint availableTint(const MachineSample& machine);
    static Tint cpuTint(const std::optional<MachineSample>& machine);

    static MemoryExplainerContent explainer();
};

}  // namespace quarn
