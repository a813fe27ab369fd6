/*
 * Reads the optional override text; only an unset value follows the platform.
 */
#include "app/present/common/Appearance.h"

namespace quarn::appearance {

Appearance fromEnvironment(const std::optional<std::string>& value) {
    if (!value) return Appearance::system;
    return *value == "light" ? Appearance::light : Appearance::dark;
}

}  // namespace quarn::appearance
