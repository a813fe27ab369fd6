// One piece of cleanup advice for one measured place on disk.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/ProcKey.h"

namespace quarn {

struct DiskAdvice {
    // How safe removal is. The advisor gives only `safe` and `review`;
    // `keep` exists for the pages and is never assigned here.
    enum class Level { safe, review, keep };

    Level level = Level::review;            // how safe removal is
    std::string detail;                     // the explanation for the user, localised when the advice is made
    std::optional<std::string> command;     // a shell command that cleans up the tool's own way, for copying
    // The English text `detail` was made from and the arguments it took, so
    // that it reads in the language in use after a switch; empty when
    // `detail` is shown as it stands.
    std::string detailKey{};
    std::vector<std::string> detailArguments{};

    // The explanation in the language in use now.
    std::string localizedDetail() const;

    friend bool operator==(const DiskAdvice&, const DiskAdvice&) = default;
};

namespace disk_advice_level {
inline constexpr std::array<DiskAdvice::Level, 3> allCases{DiskAdvice::Level::safe, DiskAdvice::Level::review,
                                                           DiskAdvice::Level::keep};
// "safe", "review", "keep"
std::string_view rawValue(DiskAdvice::Level level);
std::optional<DiskAdvice::Level> fromRaw(std::string_view raw);
// Localised on every call: "Safe to delete", "Check first", "Keep".
std::string label(DiskAdvice::Level level);
}  // namespace disk_advice_level

}  // namespace quarn

template <>
struct std::hash<quarn::DiskAdvice> {
    std::size_t operator()(const quarn::DiskAdvice& advice) const noexcept {
        std::size_t seed = std::hash<int>{}(static_cast<int>(advice.level));
        quarn::hashCombine(seed, std::hash<std::string>{}(advice.detail));
        quarn::hashCombine(seed, advice.command ? std::hash<std::string>{}(*advice.command) : 0x5bd1e995u);
        return seed;
    }
};
