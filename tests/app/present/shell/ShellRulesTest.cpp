// First-window sizing, toast look and menu commands.
#include <gtest/gtest.h>

#include <span>

#include "app/present/shell/FirstWindowSizing.h"
#include "app/present/shell/MenuCommandsPresenter.h"
#include "app/present/shell/ToastBarPresenter.h"

namespace quarn {
namespace {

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

TEST(ToastBarPresenterTest, ErrorsHaveARedBorderOthersAGreenOne) {
    const auto error = ToastBarPresenter::look("Failed", true);
    EXPECT_EQ(error.text, "Failed");
    EXPECT_EQ(error.border, Tint::red);
    EXPECT_DOUBLE_EQ(error.borderOpacity, 0.40);
    const auto fine = ToastBarPresenter::look("Saved", false);
    EXPECT_EQ(fine.border, Tint::green);
    EXPECT_DOUBLE_EQ(fine.borderOpacity, 0.35);
}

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
