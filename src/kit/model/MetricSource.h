#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

// Where the memory figure of a ProcessSample came from. Raw values are
// stored in the history's sample rows.
enum class MetricSource : int32_t {
    footprint = 0,    // footprint and resident size from the process's own usage
    psRSS = 1,        // resident size (and CPU) from ps; no footprint
    unavailable = 2,  // nothing could be read
    top = 3,          // footprint from top
};

namespace metric_source {

inline std::optional<MetricSource> fromRaw(int32_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<MetricSource>(raw);
}

inline int32_t rawValue(MetricSource source) { return static_cast<int32_t>(source); }

inline bool isFootprint(MetricSource source) {
    return source == MetricSource::footprint || source == MetricSource::top;
}

// Fixed texts, not localised.
inline std::string_view label(MetricSource source) {
    switch (source) {
        case MetricSource::footprint:
        case MetricSource::top: return "footprint";
        case MetricSource::psRSS: return "RSS";
        case MetricSource::unavailable: return "\u2014";
    }
    return "\u2014";
}

}  // namespace metric_source

}  // namespace quarn
