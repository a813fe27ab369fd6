/*
 * Builds an owner's group key and the shared unknown owner, and maps each kind to its raw text and
 * localised label. fromRaw tries the five kinds in turn against rawValue, so the two mappings
 * cannot drift apart.
 */
#include "kit/model/Attribution.h"

#include "kit/text/L10n.h"

namespace quarn {

std::string Attribution::groupKey() const {
    return std::string(attribution_kind::rawValue(kind)) + ":" + key;
}

const Attribution& Attribution::unknown() {
    // A function-local static, built once on the first call, so its display keeps the language
    // chosen at that moment.
    static const Attribution value{Kind::unknown, "unknown", T("Unknown"), std::nullopt, {}};
    return value;
}

namespace attribution_kind {

std::string_view rawValue(Attribution::Kind kind) {
    switch (kind) {
        case Attribution::Kind::app: return "app";
        case Attribution::Kind::agent: return "agent";
        case Attribution::Kind::daemon: return "daemon";
        case Attribution::Kind::system: return "system";
        case Attribution::Kind::unknown: return "unknown";
    }
    // Reached only for a value outside the five enumerators, such as one cast from an integer.
    return "unknown";
}

std::optional<Attribution::Kind> fromRaw(std::string_view raw) {
    for (auto kind : {Attribution::Kind::app, Attribution::Kind::agent, Attribution::Kind::daemon,
                      Attribution::Kind::system, Attribution::Kind::unknown}) {
        if (rawValue(kind) == raw) return kind;
    }
    // Matching is exact: "App" or an empty text gives no kind.
    return std::nullopt;
}

std::string label(Attribution::Kind kind) {
    switch (kind) {
        case Attribution::Kind::app: return T("App");
        case Attribution::Kind::agent: return T("User service");
        case Attribution::Kind::daemon: return T("Daemon");
        case Attribution::Kind::system: return T("System");
        case Attribution::Kind::unknown: return T("Unknown");
    }
    return T("Unknown");
}

}  // namespace attribution_kind

}  // namespace quarn
