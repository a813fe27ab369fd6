/*
 * Tests findApps on a scratch Applications folder that holds bundles at several depths next to
 * hidden, nested, wrongly cased and non-bundle entries. SetUp builds the tree, and found() turns
 * the full result paths into paths relative to that folder, so expectations do not depend on where
 * the scratch folder lives. The cases fix which names count as bundles, the walk order, how
 * maxDepth bounds the walk, symlink handling, missing input and the cap on names examined.
 */
#include <gtest/gtest.h>

#include "kit/attribution/AppBundleSearch.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

class FindAppsTest : public testing::Test {
protected:
    void SetUp() override {
        // Made in an order other than the name order the search reports.
        for (const char* folder : {"Utilities/X.app/Contents/MacOS", "b.app/Contents", "A/B/Deep.app",
                                   "A.app/Contents/Frameworks/Inner.app", ".Hidden/H.app", ".Secret.app",
                                   "Shout.APP", "C.app", "Empty"}) {
            fs::create_directories(apps / folder);
        }
        test::writeFile(apps / "notes.txt", "not an app");
    }

    std::vector<std::string> found(int maxDepth) const {
        std::vector<std::string> relative;
        for (const auto& path : findApps(apps, maxDepth)) {
            // lexically_relative works on text alone, so this relies on each result starting with
            // the folder path exactly as it was passed in; ResultPathsStartWithTheFolder checks
            // that.
            relative.push_back(fs::path(path).lexically_relative(apps).string());
        }
        return relative;
    }

    test::TempDir tmp;
    const fs::path apps = tmp / "Applications";
};

// Left out at depth 3: Deep.app is three names down, Inner.app lies inside another bundle,
// dot-named entries and what lies under them are skipped, and ".APP" does not match because case
// matters. b.app comes last because uppercase letters sort before lowercase.
TEST_F(FindAppsTest, FindsBundlesInTheFolderAndOneBelowInNameOrder) {
    EXPECT_EQ(found(3), (std::vector<std::string>{"A.app", "C.app", "Utilities/X.app", "b.app"}));
}

// A bundle n names below the folder appears only when maxDepth exceeds n: Utilities/X.app needs 3,
// A/B/Deep.app needs 4, and depth 1 finds nothing. Deep.app is listed before A.app because the
// walk enters folder A before its later sibling A.app; a sort of full paths would put A.app first.
TEST_F(FindAppsTest, DepthBoundsTheSearch) {
    EXPECT_EQ(found(2), (std::vector<std::string>{"A.app", "C.app", "b.app"}));
    EXPECT_EQ(found(4), (std::vector<std::string>{"A/B/Deep.app", "A.app", "C.app", "Utilities/X.app", "b.app"}));
    EXPECT_TRUE(found(1).empty());
}

TEST_F(FindAppsTest, ResultPathsStartWithTheFolder) {
    const auto paths = findApps(apps, 3);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), (apps / "A.app").string());
}

TEST_F(FindAppsTest, LinkedFoldersAreNotFollowed) {
    // If followed, Linked would list X.app a second time under another name, and Loop leads back
    // into the folder itself; the unchanged result shows that neither link is entered.
    fs::create_directory_symlink(apps / "Utilities", apps / "Linked");
    fs::create_directory_symlink(apps, apps / "Utilities" / "Loop");
    EXPECT_EQ(found(3), (std::vector<std::string>{"A.app", "C.app", "Utilities/X.app", "b.app"}));
}

TEST(FindAppsMissingTest, AMissingFolderGivesNothing) {
    test::TempDir tmp;
    EXPECT_TRUE(findApps(tmp / "nowhere", 3).empty());
    test::writeFile(tmp / "file", "x");
    EXPECT_TRUE(findApps(tmp / "file", 3).empty());
}

// A folder filled with many more names than apps costs a bounded search:
// past maxSearchNames names, nothing more is looked at.
TEST(FindAppsBoundTest, ASearchLooksAtABoundedNumberOfNames) {
    test::TempDir tmp;
    const fs::path apps = tmp / "Applications";
    fs::create_directories(apps / "a.app");
    // Every "folder" name sorts between a.app and z.app, so the cap is reached before z.app is
    // looked at.
    for (std::size_t i = 0; i < maxSearchNames; ++i) fs::create_directories(apps / ("folder" + std::to_string(i)));
    fs::create_directories(apps / "z.app");
    const auto found = findApps(apps, 3);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), (apps / "a.app").string());
}

}  // namespace
}  // namespace quarn
