#include <gtest/gtest.h>

#include <plist/plist.h>
#include <sys/stat.h>

#include "platform/PropertyList.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

constexpr const char* infoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.Editor</string>
  <key>CFBundleName</key><string>Editor &amp; Co</string>
  <key>LSUIElement</key><true/>
  <key>Offset</key><integer>-42</integer>
  <key>Scale</key><real>1.5</real>
  <key>ProgramArguments</key><array><string>/bin/tool</string><string>--flag</string></array>
  <key>Built</key><date>2024-05-01T09:30:12Z</date>
</dict>
</plist>
)";

void expectInfo(const PlistValue& value) {
    EXPECT_EQ(value.stringFor("CFBundleIdentifier"), "com.example.Editor");
    EXPECT_EQ(value.stringFor("CFBundleName"), "Editor & Co");
    EXPECT_EQ(value.find("LSUIElement")->asBool(), true);
    EXPECT_EQ(value.find("Offset")->asInteger(), -42);
    EXPECT_EQ(value.find("Scale")->asReal(), 1.5);
    const auto* arguments = value.find("ProgramArguments")->asArray();
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(arguments->size(), 2u);
    EXPECT_EQ((*arguments)[1].asString(), "--flag");
    EXPECT_EQ(value.find("Built")->asDate(), 1714555812.0);
    EXPECT_EQ(value.find("Missing"), nullptr);
    EXPECT_FALSE(value.stringFor("LSUIElement").has_value());
}

TEST(PropertyListTest, ReadsXmlAndBinaryAlike) {
    test::TempDir dir;
    test::writeFile(dir / "xml.plist", infoPlist);
    const auto binary = test::binaryPlist(infoPlist);
    ASSERT_TRUE(binary.starts_with("bplist00"));
    test::writeFile(dir / "bin.plist", binary);

    const auto xml = plist::readFile(dir / "xml.plist");
    ASSERT_TRUE(xml.has_value());
    expectInfo(*xml);
    const auto bin = plist::readFile(dir / "bin.plist");
    ASSERT_TRUE(bin.has_value());
    expectInfo(*bin);
}

TEST(PropertyListTest, WritesWhatItReads) {
    auto value = plist::parse(infoPlist);
    ASSERT_TRUE(value.has_value());
    value->set("Path", PlistValue::string("/tmp/a<b>&c"));
    const auto again = plist::parse(plist::toXML(*value));
    ASSERT_TRUE(again.has_value());
    expectInfo(*again);
    EXPECT_EQ(again->stringFor("Path"), "/tmp/a<b>&c");
}

TEST(PropertyListTest, AnythingButASmallRegularPropertyListCannotBeRead) {
    test::TempDir dir;
    test::writeFile(dir / "malformed.plist", "<plist><dict><key>a</key><string>b</dict>");
    test::writeFile(dir / "garbage.plist", "\x01\x02 not a plist at all");
    test::writeFile(dir / "truncated.plist", test::binaryPlist(infoPlist).substr(0, 40));
    test::writeFile(dir / "empty.plist", "");
    // One byte over the 4 MiB bound, though well-formed at heart.
    std::string big = "<plist><string>" + std::string(plist::maxFileBytes, 'x') + "</string></plist>";
    test::writeFile(dir / "big.plist", big);
    ASSERT_EQ(::mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.plist");

    for (const char* name : {"malformed.plist", "garbage.plist", "truncated.plist", "empty.plist", "big.plist",
                             "fifo.plist", "folder.plist", "missing.plist"}) {
        EXPECT_FALSE(plist::readFile(dir / name).has_value()) << name;
        EXPECT_FALSE(PlistReader::system().read(dir / name).has_value()) << name;
    }
}

}  // namespace
}  // namespace quarn
