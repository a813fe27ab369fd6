/*
 * Checks the advice DiskAdvisor::advice gives for one place, from its path, its category and the
 * set of installed names, against an expected level, detail text and optional cleanup command.
 * Each test builds a table of AdviceCase rows and hands it to the fixture's check, which runs the
 * advisor once per row under a trace of the row's name. The expected texts are built from the
 * English constants and helpers at the top, so SetUp selects English before any row runs. The last
 * test switches languages itself and shows that advice reads its text in the language in use.
 */
#include <gtest/gtest.h>

#include "kit/disk/DiskAdvisor.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

using Category = DiskItem::Category;
using Level = DiskAdvice::Level;

// Expected detail texts shared by many rows; they must match the advisor's English output
// character for character, since check compares the strings exactly.
const std::string updaterText = "Installer packages left by an app updater. Removing them does not affect the app.";
const std::string containerText = "A container may hold sign-in state, settings or data. Remove only after confirming "
                                  "the app is uninstalled and the data is not needed.";
const std::string installedCacheText = "Cache of an installed app; it will be rebuilt.";
const std::string settingsText = "Possibly an app's settings or data directory; check before deleting.";
const std::string unknownCacheText = "Unknown cache, possibly left by an uninstalled app. Check before deleting.";
std::string uninstalledCacheText(const std::string& name) {
    return "Cache of what looks like an uninstalled app (" + name + "). Safe to delete if you no longer use it.";
}
// The owner appears twice, so vendorInstalledText("Chrome") gives "Chrome's cache. Quit Chrome
// first; it will be rebuilt."
std::string vendorInstalledText(const std::string& owner) {
    return owner + "'s cache. Quit " + owner + " first; it will be rebuilt.";
}
// Text for a vendor's cache whose app is not in the installed set; the rows pair it with
// Level::review, never with safe.
std::string vendorMissingText(const std::string& owner) {
    return "Looks like " + owner + "'s cache, but " + owner + " is not installed. Safe to delete if you no longer use it.";
}

// One table row. name labels the trace, installed holds the identifiers or names the advisor is
// told are present (lower-case in every row), and an empty expected means the advisor must give no
// advice at all.
struct AdviceCase {
    const char* name;
    std::string path;
    Category category;
    std::unordered_set<std::string> installed;
    std::optional<DiskAdvice> expected;
};

class DiskAdvisorTest : public testing::Test {
protected:
    // Every expected text here is English, so the language is reset before each test, including
    // after the language test switches it.
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }

    // ASSERT_EQ on presence returns from check at the first row whose advice exists when none was
    // expected, or the reverse, so the later rows are not run. The fields are compared only when
    // both values exist.
    static void check(const std::vector<AdviceCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto advice = DiskAdvisor::advice(c.path, c.category, c.installed);
            ASSERT_EQ(advice.has_value(), c.expected.has_value());
            if (!advice) continue;
            // Levels are compared through their raw strings, so a failure prints a name such as
            // "safe" rather than a number.
            EXPECT_EQ(disk_advice_level::rawValue(advice->level), disk_advice_level::rawValue(c.expected->level));
            EXPECT_EQ(advice->detail, c.expected->detail);
            EXPECT_EQ(advice->command, c.expected->command);
        }
    }
};

// Shorthand for an expected value. command defaults to none, as for Yarn and Playwright, whose
// rows expect no command.
DiskAdvice advice(Level level, std::string detail, std::optional<std::string> command = std::nullopt) {
    return DiskAdvice{level, std::move(detail), std::move(command)};
}

// Exact folder names of known tools get safe advice, with a command only where the tool has one.
// pnpm-store shares pnpm's text, and a tool name under Containers wins over the container text. A
// name that only begins with a tool's name (pip-tools) falls back to the unknown-cache text, and a
// trailing slash is ignored.
TEST_F(DiskAdvisorTest, ToolCachesAreSafeWithTheToolsOwnCommand) {
    const std::string pnpm = "pnpm's global package store. Packages will be downloaded again when needed.";
    check({
        {"homebrew", "/h/Library/Caches/Homebrew", Category::cache, {},
         advice(Level::safe, "Homebrew's download cache. It will be fetched again when needed.", "brew cleanup")},
        {"pip", "/h/Library/Caches/pip", Category::cache, {},
         advice(Level::safe, "pip's package download cache. It will be fetched again when needed.", "pip cache purge")},
        {"go-build", "/h/Library/Caches/go-build", Category::cache, {},
         advice(Level::safe, "Go build cache. It will be regenerated on the next compile.", "go clean -cache")},
        {"yarn has no command", "/h/Library/Caches/Yarn", Category::cache, {},
         advice(Level::safe, "Yarn's package cache. It will be fetched again when needed.")},
        {"cocoapods", "/h/Library/Caches/CocoaPods", Category::cache, {},
         advice(Level::safe, "CocoaPods download cache. It will be fetched again on the next pod install.",
                "pod cache clean --all")},
        {"pnpm and pnpm-store share a row", "/h/Library/Caches/pnpm-store", Category::cache, {},
         advice(Level::safe, pnpm, "pnpm store prune")},
        {"npm", "/h/Library/Caches/npm", Category::cache, {},
         advice(Level::safe, "npm's package cache. It will be fetched again when needed.", "npm cache clean --force")},
        {"playwright", "/h/Library/Caches/ms-playwright", Category::cache, {},
         advice(Level::safe, "Browser binaries downloaded by Playwright. The next test run will download them again.")},
        {"a tool cache in Containers beats the container text", "/h/Library/Containers/gradle", Category::container,
         {}, advice(Level::safe, "Gradle dependency and build cache. The next build will download it again.")},
        {"only the exact name counts", "/h/Library/Caches/pip-tools", Category::cache, {},
         advice(Level::review, unknownCacheText)},
        {"a trailing slash is not part of the name", "/h/Library/Caches/camoufox/", Category::cache, {},
         advice(Level::safe, "Browser binary cache. It will be downloaded again when needed.")},
    });
}

// The caches of a Linux desktop and of npm outside the cache folder are safe
// where they are a cache; the same names elsewhere are the user's settings
// (~/.config/fontconfig) and keep the settings text.
TEST_F(DiskAdvisorTest, DesktopCachesAreSafeOnlyWhereTheyAreACache) {
    // Used twice: the shader cache folder and its _db sibling map to the same text.
    const std::string mesa = "Graphics shaders compiled by the Mesa driver. They are compiled again when needed.";
    check({
        {"thumbnails", "/h/.cache/thumbnails", Category::cache, {},
         advice(Level::safe, "Thumbnails of your pictures, videos and documents. They are made again when needed.")},
        {"mesa", "/h/.cache/mesa_shader_cache", Category::cache, {}, advice(Level::safe, mesa)},
        {"mesa's database", "/h/.cache/mesa_shader_cache_db", Category::cache, {}, advice(Level::safe, mesa)},
        {"nvidia", "/h/.cache/nvidia", Category::cache, {},
         advice(Level::safe, "Graphics shaders compiled by the NVIDIA driver. They are compiled again when needed.")},
        {"fontconfig", "/h/.cache/fontconfig", Category::cache, {},
         advice(Level::safe, "The font list cache. It is rebuilt when needed.", "fc-cache -r")},
        {"npm's cache in its own folder", "/h/.npm/_cacache", Category::cache, {},
         advice(Level::safe, "npm's package cache. It will be fetched again when needed.", "npm cache clean --force")},
        {"fontconfig settings", "/h/.config/fontconfig", Category::appSupport, {}, advice(Level::review, settingsText)},
        {"thumbnails as data", "/h/.local/share/thumbnails", Category::appSupport, {},
         advice(Level::review, settingsText)},
    });
}

// Linux apps name their cache folder after their program or package: such a
// folder of an installed app is its cache, one of no installed app is not.
TEST_F(DiskAdvisorTest, AnUndottedCacheNamedAsAnInstalledAppIsThatAppsCache) {
    // An undotted cache is safe only when its name, compared in lower case, is in the installed
    // set; "demoapp.desktop" alone is not enough. A Linux vendor folder such as google-chrome or
    // mozilla finds its vendor through an installed entry's id, including firefox-esr.
    check({
        {"installed", "/h/.cache/demoapp", Category::cache, {"demoapp", "demoapp.desktop"},
         advice(Level::safe, installedCacheText)},
        {"any case", "/h/.cache/DemoApp", Category::cache, {"demoapp"}, advice(Level::safe, installedCacheText)},
        {"not installed", "/h/.cache/demoapp", Category::cache, {"demoapp.desktop"},
         advice(Level::review, unknownCacheText)},
        {"settings stay settings", "/h/.config/demoapp", Category::appSupport, {"demoapp"},
         advice(Level::review, settingsText)},
        {"Chrome of a Linux package", "/h/.cache/google-chrome", Category::cache, {"google-chrome.desktop"},
         advice(Level::safe, vendorInstalledText("Chrome"))},
        {"Firefox ESR", "/h/.cache/mozilla", Category::cache, {"firefox-esr.desktop"},
         advice(Level::safe, vendorInstalledText("Firefox"))},
    });
}

// Updater leftovers, a ShipIt name or a name ending in -updater, get the updater text in cache,
// Application Support and container places, even when an installed app has that identifier. A
// bundle of that name gets no advice.
TEST_F(DiskAdvisorTest, UpdaterLeftoversAreSafeInEveryCategoryButBundle) {
    check({
        {"ShipIt in Caches", "/h/Library/Caches/ShipIt", Category::cache, {}, advice(Level::safe, updaterText)},
        {"dot ShipIt in any case", "/h/Library/Caches/com.example.App.ShipIt", Category::cache, {"com.example.app"},
         advice(Level::safe, updaterText)},
        {"updater in Application Support", "/h/Library/Application Support/example-updater", Category::appSupport, {},
         advice(Level::safe, updaterText)},
        {"updater in a container", "/h/Library/Containers/example-updater", Category::container, {},
         advice(Level::safe, updaterText)},
        {"a bundle never", "/Applications/ShipIt.app", Category::bundle, {}, std::nullopt},
    });
}

TEST_F(DiskAdvisorTest, VendorCachesDependOnTheVendorsApp) {
    check({
        {"installed", "/h/Library/Caches/Google", Category::cache, {"com.google.chrome"},
         advice(Level::safe, vendorInstalledText("Chrome"))},
        {"installed by an identifier that begins with a hint", "/h/Library/Caches/Google", Category::cache,
         {"com.google.chrome.canary"}, advice(Level::safe, vendorInstalledText("Chrome"))},
        {"not installed", "/h/Library/Caches/Google", Category::cache, {"com.google.drive"},
         advice(Level::review, vendorMissingText("Chrome"))},
        {"matched by prefix", "/h/Library/Caches/GoogleSoftwareUpdate", Category::cache, {},
         advice(Level::review, vendorMissingText("Chrome"))},
        {"firefox", "/h/Library/Caches/Mozilla", Category::cache, {"org.mozilla.firefox"},
         advice(Level::safe, vendorInstalledText("Firefox"))},
        {"lark", "/h/Library/Caches/LarkShell", Category::cache, {}, advice(Level::review, vendorMissingText("Lark"))},
    });
}

// A vendor's folder outside Caches is its app's data (a browser keeps its
// profiles and saved logins in Application Support/Google), and a folder
// named by a bundle identifier outside Caches is an app's own data: neither
// may be called a cache that is safe to delete.
TEST_F(DiskAdvisorTest, ApplicationDataIsNeverCalledSafe) {
    // Outside Caches, vendor and identifier folders fall back to the settings or container text at
    // review level. Undotted knownData gets no advice, while a dotted knownData folder still gets
    // the settings text.
    check({
        {"Google in Application Support with Chrome installed", "/h/Library/Application Support/Google",
         Category::appSupport, {"com.google.chrome"}, advice(Level::review, settingsText)},
        {"Google in a container", "/h/Library/Containers/Google", Category::container, {"com.google.chrome"},
         advice(Level::review, containerText)},
        {"Google as tool data", "/h/Library/Google", Category::knownData, {"com.google.chrome"}, std::nullopt},
        {"identifier of an installed app in Application Support", "/h/Library/Application Support/com.example.app",
         Category::appSupport, {"com.example.app"}, advice(Level::review, settingsText)},
        {"identifier of no installed app in Application Support", "/h/Library/Application Support/com.gone.app",
         Category::appSupport, {}, advice(Level::review, settingsText)},
        {"dotted tool data", "/h/Library/Developer.v2", Category::knownData, {"developer.v2"},
         advice(Level::review, settingsText)},
    });
}

// Containers of either kind get the container text. A dotted cache is safe only when its
// lower-cased name is installed exactly, so a team prefix turns it into an uninstalled-app cache.
// Undotted places get the unknown-cache or settings text, and undotted knownData and bundles get
// none.
TEST_F(DiskAdvisorTest, PlacesByKind) {
    check({
        {"container", "/h/Library/Containers/com.example.app", Category::container, {"com.example.app"},
         advice(Level::review, containerText)},
        {"group container", "/h/Library/Group Containers/group.com.example", Category::groupContainer, {},
         advice(Level::review, containerText)},
        {"cache of an installed app, any case", "/h/Library/Caches/com.Example.App", Category::cache,
         {"com.example.app"}, advice(Level::safe, installedCacheText)},
        {"team-prefixed cache of the same app", "/h/Library/Caches/ABCDE12345.com.example.app", Category::cache,
         {"com.example.app"}, advice(Level::review, uninstalledCacheText("abcde12345.com.example.app"))},
        {"cache of an uninstalled app", "/h/Library/Caches/com.Gone.App", Category::cache, {},
         advice(Level::review, uninstalledCacheText("com.gone.app"))},
        {"undotted cache", "/h/Library/Caches/SomeTool", Category::cache, {}, advice(Level::review, unknownCacheText)},
        {"undotted Application Support", "/h/Library/Application Support/SomeTool", Category::appSupport, {},
         advice(Level::review, settingsText)},
        {"Xcode's data", "/h/Library/Developer", Category::knownData, {"com.apple.dt.xcode"}, std::nullopt},
        {"Android Studio's data", "/h/Library/Android", Category::knownData, {}, std::nullopt},
        {"a bundle", "/Applications/Homebrew.app", Category::bundle, {}, std::nullopt},
    });
}

// Advice made in one language reads in the language in use after a
// switch; advice made after a switch is in the new language from the start,
// the tools' fixed texts included.
TEST_F(DiskAdvisorTest, AdviceReadsInTheLanguageInUse) {
    // For each row, the English text and its Chinese counterpart. An empty chinese means the
    // expected text is built through L10n::tf instead.
    struct Case {
        const char* name;
        std::string path;
        Category category;
        std::string english;
        std::string chinese;
    };
    const std::vector<Case> cases{
        {"a tool's cache", "/home/u/.cache/pip", Category::cache,
         "pip's package download cache. It will be fetched again when needed.", "pip 的包下载缓存。需要时会重新获取。"},
        {"with arguments", "/home/u/Library/Caches/Google", Category::cache, vendorMissingText("Chrome"),
         ""},
        {"a fixed text", "/home/u/.cache/leftover", Category::cache, unknownCacheText,
         "未知缓存，可能是已卸载的应用留下的。删除前请先确认。"},
    };
    // For each row, advice made in English and advice made in Chinese are compared. Then the
    // English advice is read again through localizedDetail, and finally the Chinese advice is read
    // back in English.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        L10n::setLanguage(AppLanguage::english, false);
        const auto english = DiskAdvisor::advice(c.path, c.category, {});
        ASSERT_TRUE(english);
        EXPECT_EQ(english->detail, c.english);
        L10n::setLanguage(AppLanguage::chinese, false);
        const auto chinese = DiskAdvisor::advice(c.path, c.category, {});
        ASSERT_TRUE(chinese);
        // The vendor text takes the owner twice, so its expected Chinese form is built from the
        // same English key with Chrome filling both %@ placeholders.
        const std::string expected = !c.chinese.empty()
                                         ? c.chinese
                                         : L10n::tf("Looks like %@'s cache, but %@ is not installed. Safe to delete if "
                                                    "you no longer use it.",
                                                    std::string("Chrome"), std::string("Chrome"));
        EXPECT_EQ(chinese->detail, expected) << "made after the switch";
        // detail keeps the text as it was made, while localizedDetail looks it up again in the
        // language now in use.
        EXPECT_EQ(english->localizedDetail(), expected) << "made before the switch, read after it";
        // Guards against a row whose Chinese text equals the English one, which would let the
        // switch checks pass without showing anything.
        EXPECT_NE(expected, c.english);
        L10n::setLanguage(AppLanguage::english, false);
        EXPECT_EQ(chinese->localizedDetail(), c.english);
    }
}

}  // namespace
}  // namespace quarn
