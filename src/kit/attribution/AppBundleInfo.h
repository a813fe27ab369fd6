#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "kit/model/ProcKey.h"

namespace quarn {

// One app bundle as its Info.plist describes it.
struct AppBundleInfo {
    std::string path;                        // the bundle folder (ends in ".app")
    std::optional<std::string> bundleID;     // CFBundleIdentifier
    std::string name;                        // display name, else bundle name, else the folder's name
    std::optional<std::string> version;      // CFBundleShortVersionString
    std::optional<std::string> executable;   // CFBundleExecutable

    friend bool operator==(const AppBundleInfo&, const AppBundleInfo&) = default;
};

}  // namespace quarn

template <>
struct std::hash<quarn::AppBundleInfo> {
    std::size_t operator()(const quarn::AppBundleInfo& info) const noexcept {
        const auto text = [](const std::optional<std::string>& value) {
            return value ? std::hash<std::string>{}(*value) : std::size_t{0x5bd1e995u};
        };
        std::size_t seed = std::hash<std::string>{}(info.path);
        quarn::hashCombine(seed, text(info.bundleID));
        quarn::hashCombine(seed, std::hash<std::string>{}(info.name));
        quarn::hashCombine(seed, text(info.version));
        quarn::hashCombine(seed, text(info.executable));
        return seed;
    }
};
