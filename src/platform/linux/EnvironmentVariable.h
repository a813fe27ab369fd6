// One variable of this process's environment, read as it is now; absent
// when it is not set (set and empty is an empty text).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quarn::environment {

inline std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace quarn::environment
