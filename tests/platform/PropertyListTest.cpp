#include <gtest/gtest.h>

#include <fmt/format.h>

#include <plist/plist.h>
#include <sys/stat.h>

#include "platform/PlistNesting.h"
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

// `levels` arrays nested in one another, the innermost holding a string,
// with the extras a real file may carry that open no level of their own.
std::string nestedXml(int levels) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\"><!-- <array><array> -->";
    for (int i = 0; i < levels; ++i) text += "<array>";
    text += "<string><![CDATA[<array><dict>]]></string><true/>";
    for (int i = 0; i < levels; ++i) text += "</array>";
    return text + "</plist>";
}

// A binary list written by hand, so even shapes libplist could not write
// (or would crash on) can be handed to the reader.
struct BinaryObject {
    std::string marker;             // marker byte and inline payload
    std::vector<uint32_t> refs;     // object references (keys, then values, for a dictionary)
};

std::string bigEndian(uint64_t value, int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    return bytes;
}

std::string binaryList(const std::vector<BinaryObject>& objects, uint64_t top = 0) {
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object.marker;
        for (const uint32_t ref : object.refs) bytes += bigEndian(ref, 4);
    }
    const uint64_t table = bytes.size();
    for (const uint64_t offset : offsets) bytes += bigEndian(offset, 4);
    bytes += std::string(6, '\0');
    bytes += '\x04';  // offset size
    bytes += '\x04';  // reference size
    bytes += bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return bytes;
}

// One array of `count` references (count below 15 fits the marker).
BinaryObject array(std::vector<uint32_t> refs) {
    return {std::string(1, static_cast<char>(0xA0 | refs.size())), std::move(refs)};
}

// `levels` nested arrays, the innermost holding the string "x".
std::string nestedBinary(int levels) {
    std::vector<BinaryObject> objects;
    for (int i = 0; i < levels; ++i) objects.push_back(array({static_cast<uint32_t>(i + 1)}));
    objects.push_back({"\x51x", {}});
    return binaryList(objects);
}

int arrayDepth(const PlistValue& value) {
    int depth = 0;
    for (const PlistValue* level = &value; level->asArray() != nullptr && !level->asArray()->empty();
         level = &level->asArray()->front()) {
        ++depth;
    }
    return depth;
}

TEST(PropertyListTest, NestingUpToTheLimitIsReadAndDeeperIsRefusedBeforeParsing) {
    struct Case {
        const char* name;
        std::string bytes;
        int depth;  // nesting of the list; 0: must be refused
    };
    const int limit = plist::maxNesting;
    const Case cases[] = {
        {"xml at the limit", nestedXml(limit), limit},
        {"xml one past the limit", nestedXml(limit + 1), 0},
        {"xml 100,000 deep", nestedXml(100'000), 0},
        {"binary at the limit", nestedBinary(limit), limit},
        {"binary one past the limit", nestedBinary(limit + 1), 0},
        {"binary 100,000 deep", nestedBinary(100'000), 0},
    };
    for (const auto& c : cases) {
        const auto value = plist::parse(c.bytes);
        if (c.depth == 0) {
            EXPECT_FALSE(value.has_value()) << c.name;
            EXPECT_FALSE(plist::nestingWithin(c.bytes)) << c.name;
            continue;
        }
        ASSERT_TRUE(value.has_value()) << c.name;
        EXPECT_EQ(arrayDepth(*value), c.depth) << c.name;
    }
    // The 100,000-deep XML is some 1.5 MB, past the size of the reported
    // files but within the read bound: the depth alone refuses it.
    EXPECT_LT(nestedXml(100'000).size(), plist::maxFileBytes);
}

TEST(PropertyListTest, BinaryListsThatPointOutsideThemselvesOrLoopAreRefused) {
    const std::string valid = nestedBinary(3);
    std::string topPastTable = valid;
    topPastTable.replace(topPastTable.size() - 16, 8, bigEndian(99, 8));
    std::string tablePastEnd = valid;
    tablePastEnd.replace(tablePastEnd.size() - 8, 8, bigEndian(valid.size(), 8));
    std::string hugeCount = valid;
    hugeCount.replace(hugeCount.size() - 24, 8, bigEndian(1ull << 40, 8));

    // Each level names the next one twice: 40 levels would unfold into 2^40 values.
    std::vector<BinaryObject> doubling;
    for (uint32_t i = 0; i < 40; ++i) doubling.push_back(array({i + 1, i + 1}));
    doubling.push_back({"\x09", {}});
    // Five levels of fifteen references to the next: some 800,000 values
    // from a few hundred bytes, under the absolute bound but far over what
    // a file this small may cost.
    std::vector<BinaryObject> fanning;
    for (uint32_t i = 0; i < 5; ++i) fanning.push_back({"\xAF\x10\x0F", std::vector<uint32_t>(15, i + 1)});
    fanning.push_back({"\x09", {}});
    // Ten levels of the same: 2^10 values, a shared object is no fault by itself.
    std::vector<BinaryObject> sharing;
    for (uint32_t i = 0; i < 10; ++i) sharing.push_back(array({i + 1, i + 1}));
    sharing.push_back({"\x09", {}});

    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", valid, true},
        {"shared objects", binaryList(sharing), true},
        {"array holding itself", binaryList({array({0})}), false},
        {"two arrays holding each other", binaryList({array({1}), array({0})}), false},
        {"reference past the table", binaryList({array({7})}), false},
        {"count past the table", binaryList({{"\xAF\x10\x30", {1}}, {"\x09", {}}}), false},
        {"top object past the table", topPastTable, false},
        {"table past the end", tablePastEnd, false},
        {"object count past the file", hugeCount, false},
        {"cut short", valid.substr(0, 30), false},
        {"doubling", binaryList(doubling), false},
        {"fifteen shared references per level", binaryList(fanning), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plist::binaryNestingWithin(c.bytes), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_FALSE(plist::parse(c.bytes).has_value()) << c.name;
        }
    }
    EXPECT_TRUE(plist::parse(binaryList(sharing)).has_value());
    EXPECT_LT(binaryList(fanning).size(), 400u);
    EXPECT_EQ(plist::maxExpandedValuesOf(75), plist::freeExpandedValues);
    EXPECT_EQ(plist::maxExpandedValuesOf(1'000'000), plist::maxValues);
}

// An array of `count` references (the count written as a 4-byte integer).
BinaryObject longArray(std::vector<uint32_t> refs) {
    return {"\xAF\x12" + bigEndian(refs.size(), 4), std::move(refs)};
}

// An ASCII text of `length` bytes.
BinaryObject text(std::size_t length) { return {"\x5F\x12" + bigEndian(length, 4) + std::string(length, 'x'), {}}; }

// What a list may cost follows what it holds, not how large the file is:
// shared objects may not unfold into far more values or text than the
// list's references and bytes could hold as distinct objects, and no list
// holds more than maxValues values.
TEST(PropertyListTest, ListsThatUnfoldIntoMoreThanTheyHoldAreRefused) {
    // Five levels of fifteen references to the next, padded to 60 KB: some
    // 800,000 values from a few dozen references.
    std::vector<BinaryObject> fanning;
    for (uint32_t i = 0; i < 5; ++i) fanning.push_back({"\xAF\x10\x0F", std::vector<uint32_t>(15, i + 1)});
    fanning.push_back({"\x09", {}});
    std::vector<BinaryObject> padded = fanning;
    padded.push_back({std::string(60'000, '\0'), {}});  // no reference reaches it

    // A 30 KB text named a thousand times: 30 MB of copies.
    std::vector<BinaryObject> sharedText{longArray(std::vector<uint32_t>(1000, 1)), text(30'000)};
    // The same text named twice, and an array of 30,000 references to one
    // value: no more than the references could hold as distinct values.
    std::vector<BinaryObject> textTwice{array({1, 1}), text(30'000)};
    std::vector<BinaryObject> manyTrues{longArray(std::vector<uint32_t>(30'000, 1)), {"\x09", {}}};
    std::vector<BinaryObject> tooManyTrues{longArray(std::vector<uint32_t>(plist::maxValues, 1)), {"\x09", {}}};
    // More objects than a list may hold values, most of them reached by nothing.
    std::vector<BinaryObject> tooManyObjects{array({1}), {"\x09", {}}};
    tooManyObjects.resize(plist::maxValues + 1, {"\x08", {}});

    std::string trues;
    for (uint64_t i = 0; i + 3 < plist::maxValues; ++i) trues += "<true/>";  // with the dict, its key and the array
    const std::string xmlAtTheBound = "<plist><dict><key>a</key><array>" + trues + "</array></dict></plist>";
    const std::string xmlPastTheBound = "<plist><dict><key>a</key><array>" + trues + "<true/></array></dict></plist>";

    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"levels of shared references", binaryList(fanning), false},
        {"levels of shared references padded to 60 KB", binaryList(padded), false},
        {"a text shared a thousand times", binaryList(sharedText), false},
        {"a text shared twice", binaryList(textTwice), true},
        {"30,000 references to one value", binaryList(manyTrues), true},
        {"more references than a list may hold values", binaryList(tooManyTrues), false},
        {"more objects than a list may hold values", binaryList(tooManyObjects), false},
        {"an XML list of the most values", xmlAtTheBound, true},
        {"an XML list of one value more", xmlPastTheBound, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plist::nestingWithin(c.bytes), c.accepted) << c.name;
        EXPECT_EQ(plist::parse(c.bytes).has_value(), c.accepted) << c.name;
    }
    EXPECT_GT(binaryList(padded).size(), 60'000u);
}

// Counts what reaches the reader behind a pass.
class CountingReader final : public PlistReader {
public:
    std::optional<PlistValue> read(const std::filesystem::path& file) const override {
        ++reads;
        return PlistReader::system().read(file);
    }
    mutable int reads = 0;
};

TEST(PropertyListTest, APassReadsAtMostItsFilesAndBytes) {
    test::TempDir dir;
    const std::string small = "<plist><dict><key>Label</key><string>x</string></dict></plist>";
    // Lists of nearly the largest size read: only so many fit one pass's bytes.
    std::string large = "<plist><string>";
    large += std::string(plist::maxFileBytes - 1000 - large.size() - 17, 'x') + "</string></plist>";
    ASSERT_EQ(large.size(), plist::maxFileBytes - 1000);
    const uint64_t fitting = plist::maxPassBytes / large.size();
    for (uint64_t i = 0; i <= fitting; ++i) test::writeFile(dir / fmt::format("large{}.plist", i), large);
    // Far over the read bound: refused unread, so it costs the pass no bytes.
    test::writeFile(dir / "huge.plist", "");
    std::filesystem::resize_file(dir / "huge.plist", 1ull << 30);
    test::writeFile(dir / "small.plist", small);

    CountingReader reader;
    {
        const PlistPass pass(reader);
        EXPECT_FALSE(pass.read(dir / "huge.plist"));
        for (uint64_t i = 0; i < fitting; ++i) EXPECT_TRUE(pass.read(dir / fmt::format("large{}.plist", i))) << i;
        EXPECT_FALSE(pass.read(dir / fmt::format("large{}.plist", fitting))) << "past the pass's bytes";
        EXPECT_TRUE(pass.read(dir / "small.plist")) << "what still fits is read";
        EXPECT_EQ(reader.reads, static_cast<int>(fitting) + 1);
    }
    {
        const PlistPass pass(reader);
        for (std::size_t i = 0; i < plist::maxPassFiles - 1; ++i) pass.read(dir / "missing.plist");
        EXPECT_TRUE(pass.read(dir / "small.plist"));
        EXPECT_FALSE(pass.read(dir / "small.plist")) << "past the pass's files";
    }
}

TEST(PropertyListTest, XmlDepthCountsElementsNotTextLookingLikeThem) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"tags in comments and CDATA",
         "<plist a=\"1\"><!--" + std::string(200, '<') + "--><array><![CDATA[<dict><dict>]]></array></plist>",
         true},
        {"self-closing values in the innermost container", nestedXml(plist::maxNesting), true},
        {"other elements nested deep", "<plist>" + std::string(1000, ' ') + [] {
             std::string t;
             for (int i = 0; i < 100; ++i) t += "<x>";
             return t;
         }(), false},
        {"a close without an open", "</array><array>", false},
        {"a close of another element", "<plist><array><string></x></string></array></plist>", false},
        {"text ending inside a tag", "<plist><array", false},
        {"text ending inside a comment", "<plist><!-- <array>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(plist::xmlNestingWithin(c.text), c.accepted) << c.name;
}

// A list `levels` deep behind `before`, with `after` at its end.
std::string hiddenList(const std::string& before, int levels, const std::string& after) {
    std::string text = before + "<plist version=\"1.0\">";
    text.reserve(text.size() + static_cast<std::size_t>(levels) * 15 + after.size() + 16);
    for (int i = 0; i < levels; ++i) text += "<array>";
    for (int i = 0; i < levels; ++i) text += "</array>";
    return text + "</plist>" + after;
}

// Constructs whose end a quote or a bracket moves: when this walk ended one
// later than libplist, a deep list behind it went unmeasured, libplist built
// it and overflowed the stack freeing it. Every construct that readers could
// end at different places is refused; what real lists hold is still read.
TEST(PropertyListTest, ConstructsReadersEndDifferentlyAreRefused) {
    const int deep = 270'000;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"a quoted ?> in a processing instruction, 270,000 deep",
         hiddenList(declaration + "<?x a=\"?><!--\"?>", deep, "<!-- -->"), false},
        {"a nested [ in the document type, 270,000 deep",
         hiddenList(declaration + "<!DOCTYPE plist [ [ ]>", deep, "<!-- ]> -->"), false},
        {"another processing instruction", hiddenList(declaration + "<?other?>", 1, ""), false},
        {"a processing instruction inside the list", "<plist><?xml version=\"1.0\"?><array/></plist>", false},
        {"a single-quoted ?> in the declaration", hiddenList("<?xml a='?>'?>", 1, ""), false},
        {"an internal subset", hiddenList("<!DOCTYPE plist [ <!ENTITY x \"y\"> ]>", 1, ""), false},
        {"a quoted > in the document type", hiddenList("<!DOCTYPE plist \"><!--\">", 1, "-->"), false},
        {"another declaration", hiddenList("<!ELEMENT plist ANY>", 1, ""), false},
        {"a quoted > in a tag", "<plist a=\"<array>\"><array/></plist>", false},
        {"a single-quoted > in a tag", "<plist a='><!--'><array></array></plist><!-- '> -->", false},
        {"a quoted > in a closing tag", "<plist><array></array x=\">\"></plist>", false},
        {"the declaration and document type a writer puts there",
         hiddenList(declaration +
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n",
                    plist::maxNesting, "\n"),
         true},
        {"quotes and apostrophes in text", "<plist><string>it's \"quoted\" > here</string></plist>", true},
        {"a blank before the end of a closing tag", "<plist><array></array ></plist >", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plist::xmlNestingWithin(c.text), c.accepted) << c.name;
        // Refused before libplist sees it: parsing the deep ones must not crash.
        if (!c.accepted) {
            EXPECT_FALSE(plist::parse(c.text).has_value()) << c.name;
        }
    }
    // Both deep files fit the read bound: the construct alone refuses them.
    EXPECT_LT(hiddenList(declaration + "<!DOCTYPE plist [ [ ]>", deep, "<!-- ]> -->").size(), plist::maxFileBytes);
    EXPECT_TRUE(plist::parse(plist::toXML(*plist::parse(infoPlist))).has_value());
}

}  // namespace
}  // namespace quarn
