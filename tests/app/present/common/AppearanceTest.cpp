// QUARN_APPEARANCE: only the exact word "light" forces the light palette.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/present/common/Appearance.h"

namespace quarn {
namespace {

// appearance::fromEnvironment gives Appearance::system only when the variable is absent. Any value
// that is present but is not exactly "light" (a different case, an empty string or an unknown
// word) gives Appearance::dark.
TEST(AppearanceTest, OnlyTheExactWordLightIsLight) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        Appearance expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, Appearance::system},
        {"light", "light", Appearance::light},
        {"dark", "dark", Appearance::dark},
        {"capitalised", "Light", Appearance::dark},
        {"empty", "", Appearance::dark},
        {"other", "blue", Appearance::dark},
    };
    // Each case's name is streamed into the failure message, so a mismatch names its row.
    for (const auto& c : cases) EXPECT_EQ(appearance::fromEnvironment(c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace quarn
