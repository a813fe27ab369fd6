#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/ProcKey.h"

namespace quarn {

// The owner of a process, as decided by the attribution engine.
struct Attribution {
    enum class Kind { app, agent, daemon, system, unknown };

    Kind kind = Kind::unknown;               // kind of owner
    std::string key;                         // identity within its kind (bundle ID, launchd label ...)
    std::string display;                     // the owner's display name
    std::optional<std::string> bundlePath;   // owning app bundle, when there is one
    std::vector<std::string> evidence;       // lines that explain the attribution

    // kind + ":" + key: the identifier of the owner's app group.
    std::string groupKey() const;

    // Kind unknown, key "unknown", display the localised "Unknown" (looked
    // up once, on first use).
    static const Attribution& unknown();

    friend bool operator==(const Attribution&, const Attribution&) = default;
};

namespace attribution_kind {
// "app", "agent", "daemon", "system", "unknown"
std::string_view rawValue(Attribution::Kind kind);
std::optional<Attribution::Kind> fromRaw(std::string_view raw);
// Localised display name: "App", "User service", "Daemon", "System", "Unknown".
std::string label(Attribution::Kind kind);
}  // namespace attribution_kind

}  // namespace quarn

template <>
struct std::hash<quarn::Attribution> {
    std::size_t operator()(const quarn::Attribution& a) const noexcept {
        std::size_t seed = std::hash<int>{}(static_cast<int>(a.kind));
        quarn::hashCombine(seed, std::hash<std::string>{}(a.key));
        quarn::hashCombine(seed, std::hash<std::string>{}(a.display));
        quarn::hashCombine(seed, a.bundlePath ? std::hash<std::string>{}(*a.bundlePath) : 0x5bd1e995u);
        for (const auto& line : a.evidence) quarn::hashCombine(seed, std::hash<std::string>{}(line));
        return seed;
    }
};
