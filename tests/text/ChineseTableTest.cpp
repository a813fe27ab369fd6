/*
 * Checks the Chinese translation table against its English keys. A small specifier reader turns a
 * text into conversion forms, and a helper sorts them into argument order. The first test checks
 * that reader against hand-made cases before the table tests rely on it. The table tests then
 * check the row count, keys that are unique and kept byte for byte, non-empty UTF-8 texts, and
 * matching arguments, with positions allowed only in the three swap sentences. The lookup fixture
 * switches to Chinese for each test and back to English afterwards, so the language set here does
 * not leak into later tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/text/ChineseTable.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

// The number of pairs in the list of texts the system looks up (the
// collector installer's three file-error texts and its start failure included).
constexpr size_t expectedRowCount = 778;

// The three swap sentences of the memory verdict: the only texts that name
// their arguments by position, as Chinese word order moves them around.
const std::set<std::string_view> swapSentences = {
    "%@, down %@ over the last %@ (the system is reclaiming)",
    "%@, flat over the last %@ (mostly historical, not a sign of trouble)",
    "%@, up %@ over the last %@ — still swapping",
};

// One specifier as found in a text; position is set only for the %n$ form.
struct Specifier {
    std::optional<size_t> position;  // 1-based, for %2$@ and the like
    std::string form;                // flags, width, precision, length and conversion: "@", ".1f"
};

// The format specifiers of a text, read by the same grammar as the formatter:
// "%%" is a percent sign, and a "%" not followed by a known conversion
// ("0.3% CPU") is plain text.
std::vector<Specifier> specifiers(std::string_view text) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<Specifier> found;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        // "%%" is an escaped percent and takes no argument, so "100%% done" yields no specifier.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            i += 2;
            continue;
        }
        ++i;
        Specifier spec;
        // Looks ahead for digits and then '$'. In "%2$d" position becomes 2 and i moves past '$';
        // without '$', i stays put and the same digits are read again below as a width.
        size_t probe = i;
        while (probe < text.size() && isDigit(text[probe])) ++probe;
        if (probe > i && probe < text.size() && text[probe] == '$') {
            spec.position = std::stoul(std::string(text.substr(i, probe - i)));
            i = probe + 1;
        }
        // The form starts after any position, so "%1$.0f" and "%.0f" both give ".0f".
        const size_t start = i;
        while (i < text.size() && std::string_view("-+ 0#'").find(text[i]) != std::string_view::npos) ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && isDigit(text[i])) ++i;
        }
        while (i < text.size() && std::string_view("hlqzjtL").find(text[i]) != std::string_view::npos) ++i;
        // A '%' whose run ends without a known conversion is dropped. In "0.3% CPU" the blank
        // after '%' is read as a flag, then 'C' is no conversion; scanning resumes at 'C'.
        if (i >= text.size() || std::string_view("@sdiufFeg").find(text[i]) == std::string_view::npos) continue;
        // The form runs from the first flag through the conversion character, e.g. "lld" for
        // "%lld".
        spec.form = std::string(text.substr(start, i + 1 - start));
        found.push_back(spec);
        ++i;
    }
    return found;
}

// The forms in argument order; nullopt when positional and plain specifiers
// are mixed or the positions are not 1...n, each once.
std::optional<std::vector<std::string>> formsInArgumentOrder(const std::vector<Specifier>& specs) {
    std::vector<std::string> forms;
    // The first specifier decides the mode; an empty list counts as plain and gives an empty
    // vector.
    const bool positional = !specs.empty() && specs.front().position.has_value();
    if (!positional) {
        for (const auto& spec : specs) {
            // A positional specifier after a plain one makes the list mixed.
            if (spec.position) return std::nullopt;
            forms.push_back(spec.form);
        }
        return forms;
    }
    // Sized to n up front so each position can be written in place, whatever order the positions
    // come in.
    forms.resize(specs.size());
    std::vector<bool> seen(specs.size(), false);
    for (const auto& spec : specs) {
        // Every specifier needs a position in 1..n; with the seen check this means each of 1..n
        // exactly once. In "%2$d then %1$.0f", ".0f" goes to slot 0 and "d" to slot 1.
        if (!spec.position || *spec.position < 1 || *spec.position > specs.size()) return std::nullopt;
        const size_t index = *spec.position - 1;
        if (seen[index]) return std::nullopt;
        seen[index] = true;
        forms[index] = spec.form;
    }
    return forms;
}

TEST(ChineseTableTest, SpecifierReaderFollowsTheFormatter) {
    struct Case {
        std::string_view text;
        std::vector<std::string> forms;  // in argument order
    };
    // Each case pins one branch of the reader: an escaped percent, a stray percent, plain
    // specifiers with precision and length, and positions out of order.
    const std::vector<Case> cases = {
        {"100%% done", {}},
        {"about 0.3% CPU in total", {}},
        {"%d of %@ in %.1f s, %lld", {"d", "@", ".1f", "lld"}},
        {"%1$@，近 %3$@减少 %2$@", {"@", "@", "@"}},
        {"%2$d then %1$.0f", {".0f", "d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formsInArgumentOrder(specifiers(c.text)), c.forms) << c.text;
    }
    // The first is rejected as mixed; the second repeats position 1 and fails the seen check.
    EXPECT_EQ(formsInArgumentOrder(specifiers("%1$@ %@")), std::nullopt);
    EXPECT_EQ(formsInArgumentOrder(specifiers("%1$@ %1$@")), std::nullopt);
}

TEST(ChineseTableTest, HoldsEveryKeyOnceWithAChineseText) {
    const auto rows = chineseTranslations();
    // expectedRowCount must change with every row added to or removed from the list.
    EXPECT_EQ(rows.size(), expectedRowCount);
    std::unordered_set<std::string_view> keys;
    for (const auto& [key, chinese] : rows) {
        // insert returns false for a key already seen, which names the duplicate.
        EXPECT_TRUE(keys.insert(key).second) << "key listed twice: " << key;
        EXPECT_FALSE(chinese.empty()) << key;
        EXPECT_TRUE(text::isValidUTF8(chinese)) << key;
    }
    // The lookup map built from the rows must have as many entries, so no two rows share a key
    // there.
    EXPECT_EQ(L10n::chinese().size(), rows.size());
}

TEST(ChineseTableTest, KeysKeepTheirBlanksBreaksAndMarks) {
    const std::vector<std::string_view> keys = {
        " (%@ %@%@)",
        " and %d more",
        "Error: ",
        "%@ · pid %d\nOwner: %@",
        "No process matches \"%@\".",
        "Unknown command: %@\n\n",
        "Database: %@  %@",
        "First → Last",
        "Add note…",
        "● %@ (%d min)  pressure %@  ·  swap %@  ·  used %@",
        "• Memory is the footprint: anonymous resident plus swapped-out memory (RssAnon + VmSwap), never plain RSS; "
        "memory that forks share is counted once, by each one's proportional share.",
        "Build cache is %@. `docker builder prune` can reclaim that disk.",
        "Docker Engine",
        "Docker is not running, or this user cannot reach its engine",
        "Quarn reads the containers and Docker's disk use through the docker command. Start Docker, or let this user "
        "use it (the docker group), to see them.",
        "No model is used. Quarn reads docker stats and docker system df. The containers run as processes of their "
        "own: their memory is not part of the engine's.",
        "The engine's memory is flat in the observed window.",
        "The engine's memory is still rising in the observed window; check active builds.",
        "Reads open files to refine attribution (e.g. a virtual machine by its disk image)",
        "Memory has five parts: app (anonymous pages and shared memory), wired (kernel memory that cannot be "
        "reclaimed), compressed (zswap), file cache, free. \"Used\" = app + wired + compressed; the cache is "
        "reclaimable and does not count as pressure.",
        "Known limit: processes of other uids (launchd, WindowServer, ...) do not expose footprint or CPU time; "
        "RSS/CPU come from /bin/ps and are labelled.",
    };
    const auto& table = L10n::chinese();
    // Each key is looked up with its exact bytes, so leading and trailing blanks, doubled blanks,
    // line breaks, quotes and symbols must match as written.
    for (const auto key : keys) EXPECT_TRUE(table.contains(key)) << '"' << key << '"';
    const auto rows = chineseTranslations();
    ASSERT_FALSE(rows.empty());
    // The list must begin with this key.
    EXPECT_EQ(rows.front().first, " (%@ %@%@)");
    // The looked-up list runs in key order up to "self"; the app's own later
    // texts (the update check) follow it.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.first == "self"; }));
}

TEST(ChineseTableTest, TextsTakeTheArgumentsOfTheirKeys) {
    for (const auto& [key, chinese] : chineseTranslations()) {
        const auto keySpecs = specifiers(key);
        const auto textSpecs = specifiers(chinese);
        const auto keyForms = formsInArgumentOrder(keySpecs);
        const auto textForms = formsInArgumentOrder(textSpecs);
        // Keys must use plain specifiers only; once they do, keyForms holds their forms in order.
        if (!keyForms || (!keySpecs.empty() && keySpecs.front().position)) {
            ADD_FAILURE() << "a key names its arguments by position: " << key;
            continue;
        }
        if (!textForms) {
            ADD_FAILURE() << "mixed or broken positions: " << chinese;
            continue;
        }
        // The forms must match in argument order, so a Chinese text may move arguments only by
        // position and must keep each form, e.g. "%.1f" stays ".1f".
        EXPECT_EQ(*textForms, *keyForms) << key << "\n" << chinese;
    }
}

TEST(ChineseTableTest, OnlyTheSwapSentencesUsePositions) {
    std::set<std::string_view> positional;
    for (const auto& [key, chinese] : chineseTranslations()) {
        const auto specs = specifiers(chinese);
        // Only the first specifier is checked; mixed lists are already failed by the test above.
        if (!specs.empty() && specs.front().position) positional.insert(key);
    }
    // Set equality: each swap sentence must use positions, and no other text may.
    EXPECT_EQ(positional, swapSentences);
}

class ChineseLookupTest : public ::testing::Test {
protected:
    // The false second argument keeps the choice out of the stored settings; L10nTest's
    // PersistStoresTheRawValue shows that only true stores it.
    void SetUp() override { L10n::setLanguage(AppLanguage::chinese, false); }
    // English is restored so later tests in this program see it.
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

struct LookupCase {
    std::string_view key;
    std::vector<FormatArg> arguments;
    std::string expected;
};

TEST_F(ChineseLookupTest, FormatsTheChineseTextWithTheArguments) {
    // The first three cases show the reordering: the key's arguments are swap, change, period, but
    // the Chinese text puts the period before the change, e.g. "近 3 小时减少 1.2 GB".
    const std::vector<LookupCase> cases = {
        {"%@, down %@ over the last %@ (the system is reclaiming)",
         {std::string("swap 6 GB"), std::string("1.2 GB"), std::string("3 小时")},
         "swap 6 GB，近 3 小时减少 1.2 GB（系统在回收）"},
        {"%@, flat over the last %@ (mostly historical, not a sign of trouble)",
         {std::string("swap 6 GB"), std::string("2 天")},
         "swap 6 GB，近 2 天基本没变（多为历史累积，不代表现在不够用）"},
        {"%@, up %@ over the last %@ — still swapping",
         {std::string("swap 6 GB"), std::string("800 MB"), std::string("1 小时")},
         "swap 6 GB，近 1 小时增加 800 MB，还在换页"},
        {"%@ · pid %d\nOwner: %@", {std::string("Safari"), int64_t{812}, std::string("应用")},
         "Safari · pid 812\n归属：应用"},
        {"Scanned in %.1f s\n", {3.14}, "扫描耗时 3.1 秒\n"},
        {"No process matches \"%@\".", {std::string("chrome")}, "没有与“chrome”匹配的进程。"},
        {"Used %@ / %@ (App %@ · Wired %@ · Compressed %@)",
         {std::string("12 GB"), std::string("16 GB"), std::string("7 GB"), std::string("3 GB"), std::string("2 GB")},
         "已用 12 GB / 16 GB（应用 7 GB · 联动 3 GB · 已压缩 2 GB）"},
        {"Pressure events (last %d days, %d total)\n", {int64_t{7}, int64_t{4}}, "压力事件（最近 7 天，共 4 次）\n"},
        {"Stopped %d processes", {int64_t{3}}, "已停止 3 个进程"},
        {"swap %@", {std::string("4 GB")}, "swap 4 GB"},
        // Not a key: stays as written.
        {"Nothing like this is listed %d", {int64_t{1}}, "Nothing like this is listed 1"},
    };
    for (const auto& c : cases) {
        // A key missing from the table is still formatted with its arguments, as the last case
        // shows.
        EXPECT_EQ(L10n::t(c.key, c.arguments), c.expected) << c.key;
    }
}

TEST_F(ChineseLookupTest, FormattersSpeakChinese) {
    // The formatters follow the language too: their units come out in Chinese.
    EXPECT_EQ(Fmt::duration(45), "45 秒");
    EXPECT_EQ(Fmt::duration(3720), "1 小时 2 分");
    EXPECT_EQ(Fmt::duration(90000), "1 天 1 小时");
    EXPECT_EQ(Fmt::rate(0), "0/天");
    EXPECT_EQ(T("User service"), "用户服务");
}

}  // namespace
}  // namespace quarn
