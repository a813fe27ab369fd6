/*
 * Checks how DisplayScanner::scan reduces a display source to a DisplayInfo of count, main refresh
 * rate, width and height. DRM sources are built over sysfs-shaped trees, either fixtures or a
 * temporary tree holding one connector, so connector choice and mode-line parsing are tested
 * without hardware. A fake source covers failed calls and the cap on the count, and a last test
 * scans the real machine within loose bounds.
 */
#include <gtest/gtest.h>

#include "kit/inspect/DisplayScanner.h"
#include "platform/DisplaySource.h"
#include "platform/fakes/FakeDisplaySource.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

TEST(DisplayScanTest, ConnectedAndEnabledConnectorsFromSysfs) {
    struct Case {
        const char* name;
        std::filesystem::path root;
        DisplayInfo info;
    };
    const Case cases[] = {
        // eDP-1 and DP-2 are active; HDMI is disconnected, DP-1 disabled.
        // The first active connector by name is the main one: its first mode is the preferred one.
        {"two active displays", test::fixturePath("inspect/sysfs-displays"), {2, 0, 2560, 1600}},
        {"main connector lists no modes", test::fixturePath("inspect/sysfs-no-modes"), {1, 0, 0, 0}},
        {"no DRM at all", test::fixturePath("inspect/os-release-etc"), {0, 0, 0, 0}},
        {"no sysfs at all", test::fixturePath("inspect/missing"), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each case builds its own DRM source over the fixture root; roots without a DRM tree
        // still give a source whose scan yields all zeros.
        const auto source = DisplaySource::drm(c.root);
        EXPECT_EQ(DisplayScanner::scan(*source), c.info) << c.name;
    }
}

TEST(DisplayScanTest, ModeLinesOfTheMainConnector) {
    struct Case {
        const char* name;
        std::string modes;
        std::optional<DisplayMode> mode;
    };
    const Case cases[] = {
        {"interlaced mode", "1920x1080i\n1280x720\n", DisplayMode{0, 1920, 1080}},
        {"plain mode", "800x600\n", DisplayMode{0, 800, 600}},
        {"no height", "1920x\n", std::nullopt},
        {"not a mode", "preferred\n", std::nullopt},
        {"zero width", "0x600\n", std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempDir root;
        // A single connector that is connected and enabled is the main one, so the first line of
        // its modes file decides the result.
        const auto connector = root / "class" / "drm" / "card0-HDMI-A-1";
        test::writeFile(connector / "status", "connected\n");
        test::writeFile(connector / "enabled", "enabled\n");
        test::writeFile(connector / "modes", c.modes);
        const auto mode = DisplaySource::drm(root.path())->mainDisplayMode();
        ASSERT_EQ(mode.has_value(), c.mode.has_value()) << c.name;
        if (!mode) continue;
        EXPECT_EQ(mode->width, c.mode->width) << c.name;
        EXPECT_EQ(mode->height, c.mode->height) << c.name;
        // DRM mode lines carry no refresh rate, so it stays 0 even where a trailing 'i' marks an
        // interlaced mode that is still read.
        EXPECT_EQ(mode->refreshHz, 0) << c.name;
    }
}

TEST(DisplayScanTest, FailedCallsGiveZerosAndTheCountIsCapped) {
    FakeDisplaySource source;
    EXPECT_EQ(DisplayScanner::scan(source), (DisplayInfo{0, 0, 0, 0}));

    // 40 displays come back as 16, while the mode, 59.94 Hz included, passes through unchanged.
    source.count = 40;
    source.mode = DisplayMode{59.94, 3024, 1964};
    EXPECT_EQ(DisplayScanner::scan(source), (DisplayInfo{16, 59.94, 3024, 1964}));
}

TEST(DisplayScanTest, ThisMachineAnswers) {
    const DisplayInfo info = DisplayScanner::scan();
    EXPECT_GE(info.count, 0);
    EXPECT_LE(info.count, DisplayScanner::maxDisplays);
    EXPECT_EQ(info.mainRefresh, 0);  // DRM lists no refresh rate
}

}  // namespace
}  // namespace quarn
