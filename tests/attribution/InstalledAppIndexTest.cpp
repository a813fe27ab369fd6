/*
 * Tests InstalledAppIndex, which maps bundle identifiers to the apps installed across the user,
 * shared and system application folders of a scratch Folders layout. The index is built before any
 * bundle exists. It reads the bundles once, on its first query, and the CountingPlistReader counts
 * those reads.
 */
#include <gtest/gtest.h>

#include "attribution/AttributionFixtures.h"
#include "kit/attribution/InstalledAppIndex.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

class InstalledAppIndexTest : public testing::Test {
protected:
    void install(const std::filesystem::path& bundle, const std::string& id, const std::string& name) {
        test::makeBundle(bundle, test::textDictionary({{"CFBundleIdentifier", id}, {"CFBundleName", name}}),
                         test::PlistFormat::binary);
    }

    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    test::CountingPlistReader reader;
    // Declared after folders and reader because members are initialized in declaration order, so
    // both exist when the index is built from them.
    InstalledAppIndex index{folders, reader};
};

// Each bundle here is made after the index was constructed and is still found, so loading waits
// for the first app() call. Only.app sits one folder down, in Utilities.
TEST_F(InstalledAppIndexTest, TheUsersCopyWinsOverSystemAndSharedCopies) {
    install(folders.applications() / "Shared.app", "com.example.shared", "In Applications");
    install(folders.systemApplications() / "Shared.app", "com.example.shared", "In System");
    install(folders.userApplications() / "Tools" / "Shared.app", "com.example.shared", "In Home");
    install(folders.applications() / "Utilities" / "Only.app", "com.example.only", "Only");
    install(folders.systemApplications() / "Sys.app", "com.example.sys", "System App");

    EXPECT_EQ(index.app("com.example.shared")->name, "In Home");
    EXPECT_EQ(index.app("com.example.shared")->path, (folders.userApplications() / "Tools" / "Shared.app").string());
    EXPECT_EQ(index.app("com.example.only")->name, "Only");
    EXPECT_EQ(index.app("com.example.sys")->name, "System App");
}

TEST_F(InstalledAppIndexTest, TeamPrefixedIdentifiersFindTheApp) {
    install(folders.applications() / "Shared.app", "com.example.shared", "Shared");
    // The part after a leading team prefix is looked up, so this finds com.example.shared; an
    // identifier with no dot has no prefix to drop.
    EXPECT_EQ(index.app("ABCDE12345.com.example.shared")->name, "Shared");
    EXPECT_FALSE(index.app("ABCDE12345.com.example.other").has_value());
    EXPECT_FALSE(index.app("standalone").has_value()) << "no dot, not installed";
}

TEST_F(InstalledAppIndexTest, LoadsOnceAndSkipsBundlesWithoutIdentifier) {
    install(folders.applications() / "One.app", "com.example.one", "One");
    test::makeBundle(folders.applications() / "NoID.app", test::textDictionary({{"CFBundleName", "NoID"}}));
    EXPECT_TRUE(index.app("com.example.one").has_value());
    const int reads = reader.reads;
    // Two reads, one per bundle: NoID.app is read too and then dropped because it has no
    // identifier.
    EXPECT_EQ(reads, 2);

    install(folders.applications() / "Later.app", "com.example.later", "Later");
    EXPECT_FALSE(index.app("com.example.later").has_value()) << "apps installed later are not seen";
    // Bundles are keyed by identifier only, so a bundle name finds nothing.
    EXPECT_FALSE(index.app("NoID").has_value());
    EXPECT_EQ(reader.reads, reads);
}

}  // namespace
}  // namespace quarn
