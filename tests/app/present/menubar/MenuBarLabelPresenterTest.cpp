/*
 * Tests MenuBarLabelPresenter, which picks the menu-bar label's icon from the verdict level and a
 * figure from the stored metric key. It also gives no figure before the first sample, and a
 * tooltip that repeats the headline. present() combines icon and figure, taking the process count
 * as a separate argument.
 */
#include <gtest/gtest.h>

#include "app/present/menubar/MenuBarLabelPresenter.h"

namespace quarn {
namespace {

// 100 units of memory in all; app + wired + compressed = `usedTenths` / 10.
MachineSample machine(int64_t usedTenths, double cpu = 12.5, int32_t pressure = 1) {
    // Wired 60 and compressed 40 add to app = usedTenths − 100, so machine(725) uses 725 of 1000,
    // which is 72.5%, shown as "73%".
    MachineSample m;
    m.memTotal = 1000;
    m.memApp = usedTenths - 100;
    m.memWired = 60;
    m.memCompressed = 40;
    m.cpuBusy = cpu;
    m.pressure = pressure;
    return m;
}

// No detail lines, and a headline that encodes the level, so tooltip output is predictable.
Verdict verdict(int64_t level) { return Verdict{level, "Headline " + std::to_string(level), {}}; }

// Only levels 1 and 2 get warning symbols. No verdict, level 0 and the out-of-range level 3 all
// fall back to memorychip.
TEST(MenuBarLabelPresenterTest, SymbolPerVerdictLevel) {
    EXPECT_EQ(MenuBarLabelPresenter::icon(std::nullopt), "memorychip");
    EXPECT_EQ(MenuBarLabelPresenter::icon(verdict(0)), "memorychip");
    EXPECT_EQ(MenuBarLabelPresenter::icon(verdict(1)), "exclamationmark.circle");
    EXPECT_EQ(MenuBarLabelPresenter::icon(verdict(2)), "exclamationmark.triangle.fill");
    EXPECT_EQ(MenuBarLabelPresenter::icon(verdict(3)), "memorychip");
}

TEST(MenuBarLabelPresenterTest, FigurePerStoredMetric) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        MachineSample sample;
        const char* figure;
    };
    MachineSample noTotal = machine(725);
    noTotal.memTotal = 0;
    // Only the exact keys "cpu", "processes" and "pressure" pick other figures; every other key,
    // including an empty or wrongly cased one, means memory. A total of 0 gives "0%" instead of
    // dividing. Pressure 4 is Critical, 2 is Warning, and 0, 1 and 3 all read Normal.
    const Case cases[] = {
        {"absent key: memory", std::nullopt, machine(725), "73%"},
        {"memory at 72.5 % rounds up", std::string("memory"), machine(725), "73%"},
        {"memory at 72.4 % rounds down", std::string("memory"), machine(724), "72%"},
        {"memory total 0", std::string("memory"), noTotal, "0%"},
        {"unknown text: memory", std::string("swap"), machine(500), "50%"},
        {"empty text: memory", std::string(""), machine(500), "50%"},
        {"wrong case: memory", std::string("Memory"), machine(500), "50%"},
        {"cpu 12.5 rounds up", std::string("cpu"), machine(500, 12.5), "13%"},
        {"cpu 12.4 rounds down", std::string("cpu"), machine(500, 12.4), "12%"},
        {"processes from the model's count", std::string("processes"), machine(500), "412"},
        {"pressure 4", std::string("pressure"), machine(500, 0, 4), "Critical"},
        {"pressure 2", std::string("pressure"), machine(500, 0, 2), "Warning"},
        {"pressure 1", std::string("pressure"), machine(500, 0, 1), "Normal"},
        {"pressure 0", std::string("pressure"), machine(500, 0, 0), "Normal"},
        {"pressure 3", std::string("pressure"), machine(500, 0, 3), "Normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments are verdict, sample, process count and stored key. The "processes" figure
        // comes from the 412 passed here, not from the sample.
        const auto content = MenuBarLabelPresenter::present(std::nullopt, c.sample, 412, c.stored);
        ASSERT_TRUE(content.figure.has_value());
        EXPECT_EQ(*content.figure, c.figure);
    }
}

TEST(MenuBarLabelPresenterTest, NoFigureBeforeTheFirstSample) {
    // Without a sample there is no figure even though the process count is known. The icon still
    // follows the verdict.
    const auto content = MenuBarLabelPresenter::present(verdict(2), std::nullopt, 412, std::string("processes"));
    EXPECT_FALSE(content.figure.has_value());
    EXPECT_EQ(content.icon, "exclamationmark.triangle.fill");
}

TEST(MenuBarLabelPresenterTest, TooltipRepeatsTheHeadline) {
    // With no verdict the tooltip falls back to "Sampling…" after the app name.
    EXPECT_EQ(MenuBarLabelPresenter::tooltip(std::nullopt), "Quarn \u00B7 Sampling…");
    EXPECT_EQ(MenuBarLabelPresenter::tooltip(verdict(1)), "Quarn \u00B7 Headline 1");
}

}  // namespace
}  // namespace quarn
