/*
 * Checks how the app language is chosen and used. It covers the raw values and labels of the three
 * choices and how a system choice resolves from a preferred-language list. It covers how configure
 * reads a stored choice and carries a legacy key over, when setLanguage writes the choice, and
 * that unknown keys pass through. In-memory defaults stand in for user settings. Each test ends
 * with English set again, since the language set through L10n stays set for every later lookup in
 * the program.
 */
#include <gtest/gtest.h>

#include "kit/text/L10n.h"
#include "platform/fakes/MemoryUserDefaults.h"

namespace quarn {
namespace {

class L10nTest : public testing::Test {
protected:
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_F(L10nTest, AppLanguageValues) {
    // fromRaw matches whole raw values only, so "zh" is not taken for "zh-Hans".
    ASSERT_EQ(app_language::allCases.size(), 3u);
    EXPECT_EQ(app_language::rawValue(AppLanguage::english), "en");
    EXPECT_EQ(app_language::rawValue(AppLanguage::chinese), "zh-Hans");
    EXPECT_EQ(app_language::rawValue(AppLanguage::system), "system");
    EXPECT_EQ(app_language::fromRaw("zh-Hans"), AppLanguage::chinese);
    EXPECT_FALSE(app_language::fromRaw("zh").has_value());
    EXPECT_EQ(app_language::label(AppLanguage::chinese), "简体中文");
    EXPECT_EQ(app_language::label(AppLanguage::system), "跟随系统 / System");
}

struct SystemCase {
    const char* name;
    std::vector<std::string> preferred;
    AppLanguage expected;
};

class SystemLanguageTest : public L10nTest, public testing::WithParamInterface<SystemCase> {};

TEST_P(SystemLanguageTest, FirstPreferredLanguageDecides) {
    // The given list replaces the system's preferred languages, and false keeps the choice
    // unstored. Only the first entry counts: "en-GB" before "zh-Hans-CN" gives English, both
    // "zh-Hant-TW" and "ZH-HANS" give Chinese, and an empty list or French falls back to English.
    L10n::setLanguage(AppLanguage::system, false, nullptr, GetParam().preferred);
    EXPECT_EQ(L10n::language(), AppLanguage::system);
    EXPECT_EQ(L10n::resolved(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemLanguageTest,
    testing::Values(SystemCase{"traditionalChinese", {"zh-Hant-TW", "en"}, AppLanguage::chinese},
                    SystemCase{"englishFirst", {"en-GB", "zh-Hans-CN"}, AppLanguage::english},
                    SystemCase{"upperCase", {"ZH-HANS"}, AppLanguage::chinese},
                    SystemCase{"empty", {}, AppLanguage::english},
                    SystemCase{"french", {"fr-FR"}, AppLanguage::english}),
    [](const testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.name); });

TEST_F(L10nTest, ConfigureReadsTheStoredChoice) {
    MemoryUserDefaults defaults;
    defaults.set(L10n::defaultsKey, std::string("fr"));
    // The unknown stored value "fr" leaves English in place.
    L10n::configure(defaults, nullptr);
    EXPECT_EQ(L10n::language(), AppLanguage::english);

    defaults.set(L10n::defaultsKey, std::string("zh-Hans"));
    L10n::configure(defaults, nullptr);
    EXPECT_EQ(L10n::language(), AppLanguage::chinese);
    EXPECT_TRUE(L10n::isChinese());
}

TEST_F(L10nTest, ConfigureCarriesTheEarlierProductsChoiceOver) {
    MemoryUserDefaults defaults;
    MemoryUserDefaults legacySuite;
    legacySuite.set(L10n::legacyDefaultsKey, std::string("zh-Hans"));
    // With no own choice stored, the legacy suite's "zh-Hans" is applied and also written to the
    // app's defaults under defaultsKey.
    L10n::configure(defaults, &legacySuite);
    EXPECT_EQ(L10n::language(), AppLanguage::chinese);
    EXPECT_EQ(defaults.stringFor(L10n::defaultsKey), "zh-Hans");

    // Without the suite, the key in the app's own defaults counts.
    MemoryUserDefaults own;
    // With a null suite the legacy key is read from the app's own store.
    own.set(L10n::legacyDefaultsKey, std::string("system"));
    L10n::configure(own, nullptr);
    EXPECT_EQ(L10n::language(), AppLanguage::system);
    EXPECT_EQ(own.stringFor(L10n::defaultsKey), "system");

    // A stored choice is never overwritten by the legacy one.
    MemoryUserDefaults chosen;
    chosen.set(L10n::defaultsKey, std::string("en"));
    // The legacy suite still holds "zh-Hans", but the stored "en" wins and stays as it is.
    L10n::configure(chosen, &legacySuite);
    EXPECT_EQ(L10n::language(), AppLanguage::english);
    EXPECT_EQ(chosen.stringFor(L10n::defaultsKey), "en");
}

TEST_F(L10nTest, PersistStoresTheRawValue) {
    MemoryUserDefaults defaults;
    L10n::setLanguage(AppLanguage::chinese, false, &defaults);
    // With false the language changes but nothing is written.
    EXPECT_FALSE(defaults.contains(L10n::defaultsKey));
    L10n::setLanguage(AppLanguage::system, true, &defaults, std::vector<std::string>{"en"});
    EXPECT_EQ(defaults.stringFor(L10n::defaultsKey), "system");
}

TEST_F(L10nTest, UnknownKeysComeBackUnchanged) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(language, false);
        EXPECT_EQ(T("No such key in any table"), "No such key in any table");
        // No arguments: the text is not formatted, so a doubled sign stays doubled.
        EXPECT_EQ(L10n::t("100%% done", {}), "100%% done");
        // With arguments even an unlisted key is formatted.
        EXPECT_EQ(T("%d unlisted things", 3), "3 unlisted things");
    }
}

}  // namespace
}  // namespace quarn
