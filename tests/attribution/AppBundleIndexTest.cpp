/*
 * Checks how AppBundleIndex maps paths to .app bundles and describes them. bundlePath works on the
 * path string alone and is checked against a table of paths. load reads a bundle's
 * Contents/Info.plist from real folders under a temporary directory. It falls back to the folder
 * name when that list is missing, malformed, oversized or not a regular file. The index tests pass
 * a counting plist reader to show that infoForBundle and infoForExecutable share one cached
 * description per bundle until invalidate is called.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "attribution/AttributionFixtures.h"
#include "kit/attribution/AppBundleIndex.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::PlistFormat;

// One row of the table: name becomes the test's name suffix, and bundle is the expected outermost
// bundle folder, or nullopt when the path lies in no bundle.
struct BundlePathCase {
    const char* name;
    const char* executable;
    std::optional<std::string> bundle;
};

class BundlePathTest : public testing::TestWithParam<BundlePathCase> {};

TEST_P(BundlePathTest, FindsTheOutermostAppFolder) {
    EXPECT_EQ(AppBundleIndex::bundlePath(GetParam().executable), GetParam().bundle);
}

// The rows pin the rules down. The outermost .app component wins ("nested"), and a bundle path
// maps to itself. The suffix must end a component and match case, and a bare "/.app" still counts.
// Empty components collapse, and a relative path comes back rooted at "/".
INSTANTIATE_TEST_SUITE_P(
    Paths, BundlePathTest,
    testing::Values(
        BundlePathCase{"nested", "/Applications/Outer.app/Contents/Frameworks/Inner.app/Contents/MacOS/inner",
                       "/Applications/Outer.app"},
        BundlePathCase{"plain", "/Applications/Notes.app/Contents/MacOS/Notes", "/Applications/Notes.app"},
        BundlePathCase{"anywhere", "/home/ann/tools/Tool.app/bin/tool", "/home/ann/tools/Tool.app"},
        BundlePathCase{"bundleItself", "/Applications/Notes.app", "/Applications/Notes.app"},
        BundlePathCase{"bareSuffix", "/opt/.app/bin/x", "/opt/.app"},
        BundlePathCase{"extraSlashes", "//Applications//Notes.app//Contents", "/Applications/Notes.app"},
        BundlePathCase{"relative", "Apps/Tool.app/tool", "/Apps/Tool.app"},
        BundlePathCase{"none", "/usr/bin/python3", std::nullopt},
        BundlePathCase{"suffixNotAtEnd", "/opt/Tool.app.bak/tool", std::nullopt},
        BundlePathCase{"caseMatters", "/opt/Tool.APP/tool", std::nullopt},
        BundlePathCase{"empty", "", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// One Info.plist scenario; as the xmlAllFields row shows, expected lists path, bundle id, name,
// version and executable in that order.
struct LoadCase {
    const char* name;
    const char* folder;                  // bundle folder name
    std::optional<PlistValue> info;      // Info.plist content, absent for none
    PlistFormat format;
    AppBundleInfo expected;              // path filled in by the test
};

// The display name is an integer and the version a real, so load must skip keys of the wrong type.
// The name then falls back to the string CFBundleName "Mail", and the version is absent.
PlistValue withNumberDisplayName() {
    PlistValue value = test::textDictionary({{"CFBundleName", "Mail"}, {"CFBundleIdentifier", "com.apple.mail"}});
    value.set("CFBundleDisplayName", PlistValue::integer(7));
    value.set("CFBundleShortVersionString", PlistValue::real(1.5));
    return value;
}

class BundleLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(BundleLoadTest, DescribesTheBundle) {
    test::TempDir tmp;
    const auto bundle = tmp / GetParam().folder;
    test::makeBundle(bundle, GetParam().info, GetParam().format);
    AppBundleInfo expected = GetParam().expected;
    // The temporary path is only known at run time, so the table leaves path empty and it is
    // filled in just before comparing.
    expected.path = bundle.string();
    EXPECT_EQ(AppBundleIndex::load(bundle.string()), expected);
}

// A string display name wins over CFBundleName ("Notes Pro", not "Notes"). With no usable plist,
// the name is the folder name with one trailing ".app" removed, so "My.app Tools.app" gives
// "My.app Tools" and the inner ".app" stays.
INSTANTIATE_TEST_SUITE_P(
    Plists, BundleLoadTest,
    testing::Values(
        LoadCase{"xmlAllFields", "Notes.app",
                 test::textDictionary({{"CFBundleDisplayName", "Notes Pro"},
                                       {"CFBundleName", "Notes"},
                                       {"CFBundleIdentifier", "com.example.notes"},
                                       {"CFBundleShortVersionString", "4.2"},
                                       {"CFBundleExecutable", "NotesBin"}}),
                 PlistFormat::xml, {"", "com.example.notes", "Notes Pro", "4.2", "NotesBin"}},
        LoadCase{"binaryBundleName", "Notes.app",
                 test::textDictionary({{"CFBundleName", "Notes"}, {"CFBundleIdentifier", "com.example.notes"}}),
                 PlistFormat::binary, {"", "com.example.notes", "Notes", std::nullopt, std::nullopt}},
        LoadCase{"wrongTypesAreAbsent", "Mail.app", withNumberDisplayName(), PlistFormat::xml,
                 {"", "com.apple.mail", "Mail", std::nullopt, std::nullopt}},
        LoadCase{"noInfoPlist", "Tool.app", std::nullopt, PlistFormat::xml, {"", std::nullopt, "Tool", std::nullopt, std::nullopt}},
        LoadCase{"notADictionary", "List.app", PlistValue::array({PlistValue::string("x")}), PlistFormat::xml,
                 {"", std::nullopt, "List", std::nullopt, std::nullopt}},
        LoadCase{"onlyTrailingSuffixRemoved", "My.app Tools.app", std::nullopt, PlistFormat::xml,
                 {"", std::nullopt, "My.app Tools", std::nullopt, std::nullopt}}),
    [](const auto& p) { return std::string(p.param.name); });

// Each step replaces Info.plist with something load cannot use. Each expects exactly the no-plist
// result, with the name "Tool" taken from the folder.
TEST(BundleLoadTest, UnreadableInfoPlistsFallBackToTheFolderName) {
    test::TempDir tmp;
    const AppBundleInfo tool{(tmp / "Tool.app").string(), std::nullopt, "Tool", std::nullopt, std::nullopt};
    const auto info = tmp / "Tool.app" / "Contents" / "Info.plist";
    const auto valid = plist::toXML(test::textDictionary({{"CFBundleName", "Tool Pro"}}));

    test::writeFile(info, "<?xml version=\"1.0\"?><plist><dict><key>CFBundleName</key>");
    EXPECT_EQ(AppBundleIndex::load(tool.path), tool) << "malformed";

    std::filesystem::remove(info);
    std::filesystem::create_directories(info);
    EXPECT_EQ(AppBundleIndex::load(tool.path), tool) << "a folder";

    std::filesystem::remove(info);
    // Opening a FIFO that has no writer for reading blocks, so load returning at all shows it
    // checks the file type before opening.
    ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0);
    EXPECT_EQ(AppBundleIndex::load(tool.path), tool) << "a FIFO is never opened for reading";

    std::filesystem::remove(info);
    // Pads the valid XML with newlines to exactly plist::maxFileBytes + 1 bytes, so only the size
    // bound can reject it. The next write stores the same list without padding, which is then
    // accepted.
    test::writeFile(info, valid + std::string(plist::maxFileBytes + 1 - valid.size(), '\n'));
    EXPECT_EQ(AppBundleIndex::load(tool.path), tool) << "larger than 4 MiB";

    test::writeFile(info, valid);
    EXPECT_EQ(AppBundleIndex::load(tool.path).name, "Tool Pro") << "the same list within the bound is read";
}

// The bundle itself, its main executable and a helper inside an .xpc folder below it all resolve
// to Notes.app with one plist read. A path in no bundle reads nothing. invalidate empties the
// cache, so the next lookup reads again.
TEST(AppBundleIndexTest, ReadsEachBundleOnceUntilInvalidated) {
    test::TempDir tmp;
    const auto bundle = (tmp / "Notes.app").string();
    test::makeBundle(bundle, test::textDictionary({{"CFBundleName", "Notes"}}));
    test::CountingPlistReader reader;
    AppBundleIndex index(reader);

    EXPECT_EQ(index.infoForBundle(bundle)->name, "Notes");
    EXPECT_EQ(index.infoForExecutable(bundle + "/Contents/MacOS/Notes")->name, "Notes");
    EXPECT_EQ(index.infoForExecutable(bundle + "/Contents/XPCServices/Helper.xpc/Helper")->name, "Notes");
    EXPECT_EQ(reader.reads, 1);

    EXPECT_FALSE(index.infoForExecutable("/usr/bin/python3").has_value());
    EXPECT_EQ(reader.reads, 1) << "a path outside any bundle reads nothing";

    index.invalidate();
    EXPECT_EQ(index.infoForBundle(bundle)->name, "Notes");
    EXPECT_EQ(reader.reads, 2);
}

// The fallback description of a bundle without Info.plist is cached as well, so the second lookup
// does not call the reader again.
TEST(AppBundleIndexTest, AMissingInfoPlistIsCachedToo) {
    test::TempDir tmp;
    const auto bundle = (tmp / "Tool.app").string();
    test::makeBundle(bundle, std::nullopt);
    test::CountingPlistReader reader;
    AppBundleIndex index(reader);
    EXPECT_EQ(index.infoForBundle(bundle)->name, "Tool");
    EXPECT_EQ(index.infoForBundle(bundle)->name, "Tool");
    EXPECT_EQ(reader.reads, 1);
}

}  // namespace
}  // namespace quarn
