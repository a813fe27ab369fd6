/*
 * Tests FileUserDefaults, a typed key-value store kept in a property-list file. Missing keys and
 * keys read as the wrong type give empty results. Each set rewrites the file with mode 0600 and
 * leaves no temporary behind, and every instance sees what other instances on the same path wrote.
 * A file that cannot be parsed is flagged unreadable, is never written over, and setAside moves it
 * to the first free .bad name. The standard domain lives under the current Folders, and suite
 * rejects an empty name and a name like "../escape".
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

// Getters return optionals, so a stored false or 0 differs from having no entry; remove empties
// that key only and leaves count at 0.
TEST(UserDefaultsTest, AbsentIsNotFalseOrZero) {
    test::TempDir dir;
    FileUserDefaults defaults(dir / "domain.plist");
    EXPECT_FALSE(defaults.boolFor("flag").has_value());
    EXPECT_FALSE(defaults.integerFor("count").has_value());
    EXPECT_FALSE(defaults.stringFor("name").has_value());

    defaults.set("flag", false);
    defaults.set("count", int64_t{0});
    EXPECT_EQ(defaults.boolFor("flag"), false);
    EXPECT_EQ(defaults.integerFor("count"), 0);

    defaults.remove("flag");
    EXPECT_FALSE(defaults.boolFor("flag").has_value());
    EXPECT_EQ(defaults.integerFor("count"), 0);
}

// The "nested" folder does not exist yet, so set must create it. The -9e9 value needs more than 32
// bits, and the inner scope ends the writer before a new instance reads the file back.
TEST(UserDefaultsTest, TypedValuesSurviveANewInstance) {
    test::TempDir dir;
    const auto file = dir / "nested" / "domain.plist";
    {
        FileUserDefaults defaults(file);
        defaults.set("text", std::string("zh-Hans"));
        defaults.set("big", int64_t{-9'000'000'000});
        defaults.set("ratio", 0.25);
        defaults.set("on", true);
    }
    FileUserDefaults reread(file);
    EXPECT_EQ(reread.stringFor("text"), "zh-Hans");
    EXPECT_EQ(reread.integerFor("big"), -9'000'000'000);
    EXPECT_EQ(reread.doubleFor("ratio"), 0.25);
    EXPECT_EQ(reread.boolFor("on"), true);
    // A value read as another type is absent, not coerced from text.
    EXPECT_FALSE(reread.integerFor("text").has_value());
    EXPECT_FALSE(reread.stringFor("ratio").has_value());
}

// Twenty sets each rewrite the file; afterwards the permission bits must be exactly 0600.
TEST(UserDefaultsTest, RewriteIsAtomicWithPrivateMode) {
    test::TempDir dir;
    const auto file = dir / "domain.plist";
    FileUserDefaults defaults(file);
    for (int i = 0; i < 20; ++i) defaults.set("n" + std::to_string(i), int64_t{i});

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the file itself: no temporary file is left behind.
    EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 1);
    const auto content = test::readFile(file);
    // The last key written must be in the file, so no rewrite in the series was lost.
    EXPECT_NE(content.find("<key>n19</key>"), std::string::npos);
}

// Each instance's reads reflect the other's latest write, even when the new value is longer than
// the old one. A copy taken only at construction would fail these checks.
TEST(UserDefaultsTest, SeesChangesMadeByAnotherWriter) {
    test::TempDir dir;
    const auto file = dir / "domain.plist";
    FileUserDefaults first(file);
    FileUserDefaults second(file);
    first.set("key", std::string("one"));
    EXPECT_EQ(second.stringFor("key"), "one");
    second.set("other", true);
    second.set("key", std::string("a longer second value"));
    EXPECT_EQ(first.stringFor("key"), "a longer second value");
    EXPECT_EQ(first.boolFor("other"), true);
}

// Settings that cannot be read are not settings that are absent: the file
// may hold the language, the install ID and the privacy opt-outs. Nothing
// is written over it until it has been moved aside.
TEST(UserDefaultsTest, AnUnreadableFileIsNeverWrittenOverAndIsSetAsideWhole) {
    // Two hundred nested arrays go past what the reader accepts; the second text pads a string
    // with plist::maxFileBytes bytes so the whole file is over the limit.
    std::string deep = "<plist><dict><key>QuarnLanguage</key><string>zh-Hans</string><key>x</key>";
    for (int level = 0; level < 200; ++level) deep += "<array>";
    for (int level = 0; level < 200; ++level) deep += "</array>";
    deep += "</dict></plist>";
    std::string large = "<plist><dict><key>QuarnTelemetryEnabled</key><false/><key>pad</key><string>";
    large.append(plist::maxFileBytes, 'p');
    large += "</string></dict></plist>";
    // Four distinct ways to be unreadable; each case gets its own temporary directory so its .bad
    // name starts fresh.
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "not a property list"},
        {"nested too deeply", deep},
        {"over the size limit", large},
        {"not a dictionary", "<plist><array><string>a</string></array></plist>"},
    };
    for (const auto& [label, content] : cases) {
        test::TempDir dir;
        const auto file = dir / "domain.plist";
        test::writeFile(file, content);
        FileUserDefaults defaults(file);
        EXPECT_TRUE(defaults.unreadable()) << label;
        EXPECT_FALSE(defaults.stringFor("QuarnLanguage").has_value()) << label;

        // A set while unreadable is kept in memory only, and the file's bytes must stay exactly as
        // they were.
        defaults.set("QuarnMenuBarMetric", std::string("cpu"));
        EXPECT_EQ(test::readFile(file), content) << label;
        EXPECT_EQ(defaults.stringFor("QuarnMenuBarMetric"), "cpu") << label;  // for this run, in memory

        // After setAside the old bytes sit at domain.plist.bad and the flag clears. The next set
        // writes a fresh file that a new instance reads, and the copy set aside stays unchanged.
        const auto aside = defaults.setAside();
        ASSERT_TRUE(aside) << label;
        EXPECT_EQ(*aside, dir / "domain.plist.bad") << label;
        EXPECT_EQ(test::readFile(*aside), content) << label;
        EXPECT_FALSE(defaults.unreadable()) << label;
        defaults.set("QuarnLanguage", std::string("system"));
        FileUserDefaults reread(file);
        EXPECT_FALSE(reread.unreadable()) << label;
        EXPECT_EQ(reread.stringFor("QuarnLanguage"), "system") << label;
        EXPECT_EQ(test::readFile(*aside), content) << label;
    }
}

// Each round writes garbage to the same path and sets it aside, giving .bad, .bad.2 and .bad.3 in
// turn and leaving the original path empty each time.
TEST(UserDefaultsTest, EachUnreadableFileSetAsideKeepsItsOwnCopy) {
    test::TempDir dir;
    const auto file = dir / "domain.plist";
    const std::vector<std::string> broken{"first garbage", "second garbage", "third garbage"};
    const std::vector<std::filesystem::path> expected{dir / "domain.plist.bad", dir / "domain.plist.bad.2",
                                                      dir / "domain.plist.bad.3"};
    for (size_t i = 0; i < broken.size(); ++i) {
        test::writeFile(file, broken[i]);
        FileUserDefaults defaults(file);
        const auto aside = defaults.setAside();
        ASSERT_TRUE(aside) << i;
        EXPECT_EQ(*aside, expected[i]);
        EXPECT_FALSE(fsys::exists(file)) << i;
    }
    for (size_t i = 0; i < broken.size(); ++i) EXPECT_EQ(test::readFile(expected[i]), broken[i]) << "copy " << i;

    // A name taken by anything, even a dangling link, is never replaced.
    fsys::remove(expected[1]);
    // A dangling link at .bad.2 still counts as taken, so with .bad and .bad.3 also used the next
    // name is .bad.4, and the link stays in place.
    fsys::create_symlink(dir / "nowhere", expected[1]);
    test::writeFile(file, "fourth garbage");
    FileUserDefaults defaults(file);
    EXPECT_EQ(defaults.setAside(), dir / "domain.plist.bad.4");
    EXPECT_TRUE(fsys::is_symlink(expected[1]));
}

// A missing file and a file this instance wrote are both readable, so setAside returns nothing and
// no .bad file appears.
TEST(UserDefaultsTest, OnlyUnreadableSettingsAreSetAside) {
    test::TempDir dir;
    const auto file = dir / "domain.plist";
    FileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.unreadable());  // no file yet
    EXPECT_FALSE(defaults.setAside());
    defaults.set("key", std::string("value"));
    EXPECT_FALSE(defaults.unreadable());
    EXPECT_FALSE(defaults.setAside());
    EXPECT_EQ(FileUserDefaults(file).stringFor("key"), "value");
    EXPECT_FALSE(fsys::exists(dir / "domain.plist.bad"));
}

// standard() follows Folders::current, so the test points it at a temporary root and restores the
// saved folders right after use so later code sees the originals.
TEST(UserDefaultsTest, StandardDomainFollowsTheCurrentFolders) {
    test::TempDir dir;
    const Folders saved = Folders::current();
    Folders::setCurrent(Folders::under(dir.path()));
    UserDefaults::standard().set("QuarnLanguage", std::string("system"));
    const auto file = UserDefaults::domainFile(Folders::current().config, "com.ostrivel.quarn");
    Folders::setCurrent(saved);

    EXPECT_TRUE(file.string().starts_with(dir.path().string()));
    EXPECT_EQ(FileUserDefaults(file).stringFor("QuarnLanguage"), "system");
    // An empty name and a name with path steps give null, while a reverse-domain name gives a
    // store.
    EXPECT_EQ(UserDefaults::suite("../escape"), nullptr);
    EXPECT_EQ(UserDefaults::suite(""), nullptr);
    EXPECT_NE(UserDefaults::suite("com.wendrill.app"), nullptr);
}

}  // namespace
}  // namespace quarn
