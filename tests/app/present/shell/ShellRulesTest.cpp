// First-window sizing, toast look and menu commands.
#include <gtest/gtest.h>

#include <span>

#include "app/present/shell/FirstWindowSizing.h"
#include "app/present/shell/MenuCommandsPresenter.h"
#include "app/present/shell/ToastBarPresenter.h"

namespace quarn {
namespace {

// A frame narrower than 1200 gets a new content size: the screen less 60 on each axis, capped at
// 1380 x 900. For example, 1280 x 775 gives 1220 x 715, and 2560 x 1415 hits both caps. With no
// screen it is 1380 x 840. From 1200 up nothing is returned and the window keeps its size.
TEST(FirstWindowSizingTest, NarrowWindowsFitTheirScreenWideOnesKeepTheirSize) {
    struct Case {
        const char* name;
        double frameWidth;
        std::optional<WindowExtent> screen;
        std::optional<WindowExtent> expected;
    };
    const Case cases[] = {
        {"small screen", 980, WindowExtent{1280, 775}, WindowExtent{1220, 715}},
        {"both caps", 1000, WindowExtent{2560, 1415}, WindowExtent{1380, 900}},
        {"no screen", 980, std::nullopt, WindowExtent{1380, 840}},
        {"just below", 1199.5, WindowExtent{1600, 1000}, WindowExtent{1380, 900}},
        {"exactly wide enough", 1200, WindowExtent{1280, 775}, std::nullopt},
        {"wide", 1320, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstWindowSizing::contentSize(c.frameWidth, c.screen), c.expected) << c.name;
}

// The standard size is clipped to the available area less the decoration, but never below the
// minimum and never above the standard. 1366 x 741 gives 1320 x 741. With a 2 x 37 decoration the
// area shrinks to 1364 x 704 and the result is 1320 x 704. An 800 x 600 screen still gets 980 x
// 620, and a negative decoration cannot enlarge the window past 1320 x 860.
TEST(FirstWindowSizingTest, AWindowOpensNoLargerThanItsScreenDownToItsMinimum) {
    const WindowExtent standard{1320, 860};
    const WindowExtent minimum{980, 620};
    struct Case {
        const char* name;
        std::optional<WindowExtent> available;
        WindowExtent decoration;
        WindowExtent expected;
    };
    const Case cases[] = {
        {"large screen: as it is", WindowExtent{1600, 1000}, {}, standard},
        {"exactly its size", WindowExtent{1320, 860}, {}, standard},
        {"no screen", std::nullopt, {}, standard},
        {"1024 x 700", WindowExtent{1024, 700}, {}, WindowExtent{1024, 700}},
        {"wide but low (1366 x 741)", WindowExtent{1366, 741}, {}, WindowExtent{1320, 741}},
        {"the frame's title bar counts", WindowExtent{1366, 741}, WindowExtent{2, 37}, WindowExtent{1320, 704}},
        {"smaller than the minimum", WindowExtent{800, 600}, {}, minimum},
        {"a frame that says less than nothing", WindowExtent{1600, 1000}, WindowExtent{-10, -10}, standard},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstWindowSizing::fitted(standard, minimum, c.available, c.decoration), c.expected) << c.name;
    }
}

// Nothing is returned while a frame at least 1200 wide fits its screen. Narrow frames follow the
// screen-less-60 rule, with the width raised to the minimum: 1024 x 700 gives 964 x 640, then 980
// x 640. An oversized frame loses its excess. With a 4 x 4 decoration, a 1280 screen gives width
// 1276, and a 600-high screen gives 596, which is raised to 620.
TEST(FirstWindowSizingTest, TheShownWindowIsResizedOnlyWhenNarrowOrPastItsScreen) {
    const WindowExtent minimum{980, 620};
    struct Case {
        const char* name;
        WindowExtent frame;
        WindowExtent content;
        std::optional<WindowExtent> screen;
        std::optional<WindowExtent> expected;
    };
    const Case cases[] = {
        {"wide and whole: keeps its size", {1320, 860}, {1320, 860}, WindowExtent{1600, 1000}, std::nullopt},
        {"wide, no screen", {1320, 860}, {1320, 860}, std::nullopt, std::nullopt},
        {"decorated and whole", {1322, 897}, {1320, 860}, WindowExtent{1920, 1053}, std::nullopt},
        {"narrow: the screen's size less the margin", {980, 620}, {980, 620}, WindowExtent{1280, 775},
         WindowExtent{1220, 715}},
        {"narrow on 1024 x 700: its minimum width", {1024, 700}, {1024, 700}, WindowExtent{1024, 700},
         WindowExtent{980, 640}},
        {"narrow, no screen", {980, 620}, {980, 620}, std::nullopt, WindowExtent{1380, 840}},
        {"title bar below the screen's edge", {1322, 778}, {1320, 741}, WindowExtent{1366, 741},
         WindowExtent{1320, 704}},
        {"wider than the screen", {1324, 864}, {1320, 860}, WindowExtent{1280, 1000}, WindowExtent{1276, 860}},
        {"past a screen below its minimum", {1324, 864}, {1320, 860}, WindowExtent{1250, 600},
         WindowExtent{1246, 620}},
    };
    for (const auto& c : cases) {
        // The first argument bundles frame, content and minimum; the decoration is frame less
        // content, e.g. 1322 x 897 against 1320 x 860 is 2 x 37.
        EXPECT_EQ(FirstWindowSizing::resized({c.frame, c.content, minimum}, c.screen), c.expected) << c.name;
    }
}

// The window is centred in the area, rounding down. In an area at (0, 27) of 1366 x 741, a 984 x
// 644 window gets x = (1366 - 984) / 2 = 191 and y = 27 + 97 / 2 = 75.5, stored as 75.
TEST(FirstWindowSizingTest, AResizedWindowIsCentredWithItsTitleBarOnTheScreen) {
    const WindowArea area{{0, 27}, {1366, 741}};
    EXPECT_EQ(FirstWindowSizing::origin({1322, 741}, area), (WindowPoint{22, 27}));
    EXPECT_EQ(FirstWindowSizing::origin({984, 644}, area), (WindowPoint{191, 75}));
    // Larger than the area: from its top-left corner.
    EXPECT_EQ(FirstWindowSizing::origin({1324, 864}, WindowArea{{10, 20}, {800, 600}}), (WindowPoint{10, 20}));
}

// Only the border changes with the error flag; the text is passed through unchanged.
TEST(ToastBarPresenterTest, ErrorsHaveARedBorderOthersAGreenOne) {
    const auto error = ToastBarPresenter::look("Failed", true);
    EXPECT_EQ(error.text, "Failed");
    EXPECT_EQ(error.border, Tint::red);
    EXPECT_DOUBLE_EQ(error.borderOpacity, 0.40);
    const auto fine = ToastBarPresenter::look("Saved", false);
    EXPECT_EQ(fine.border, Tint::green);
    EXPECT_DOUBLE_EQ(fine.borderOpacity, 0.35);
}

// menus() returns exactly two menus in order: the application menu, then one titled "View". An
// empty shortcut string means the entry has none, and each entry repeats its menu's placement.
TEST(MenuCommandsPresenterTest, CommandsInTheirMenusWithTitlesAndShortcuts) {
    const auto menus = MenuCommandsPresenter::menus();
    ASSERT_EQ(menus.size(), 2u);
    struct Expected {
        MenuCommand command;
        const char* title;
        const char* shortcut;
    };
    const Expected application[] = {
        {MenuCommand::openPanel, "Open panel", "Ctrl+Shift+O"},
        {MenuCommand::checkForUpdates, "Check for updates…", ""},
        {MenuCommand::openDataFolder, "Open data folder", ""},
        {MenuCommand::quit, "Quit", "Ctrl+Q"},
    };
    const Expected view[] = {
        {MenuCommand::refreshNow, "Refresh now", "Ctrl+R"},
        {MenuCommand::deepScan, "Deep scan (reads open files)", "Ctrl+Shift+D"},
    };
    // An ASSERT inside the lambda only returns from the lambda, so a count mismatch skips that
    // menu's entry checks while the test goes on to the next menu.
    const auto check = [](const MenuContent& menu, std::span<const Expected> expected) {
        ASSERT_EQ(menu.entries.size(), expected.size()) << menu.title;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(menu.entries[i].command, expected[i].command) << expected[i].title;
            EXPECT_EQ(menu.entries[i].title, expected[i].title);
            EXPECT_EQ(menu.entries[i].shortcut, expected[i].shortcut) << expected[i].title;
            EXPECT_EQ(menu.entries[i].placement, menu.placement);
        }
    };
    EXPECT_EQ(menus[0].placement, MenuPlacement::application);
    check(menus[0], application);
    EXPECT_EQ(menus[1].placement, MenuPlacement::view);
    EXPECT_EQ(menus[1].title, "View");
    check(menus[1], view);
}

}  // namespace
}  // namespace quarn
