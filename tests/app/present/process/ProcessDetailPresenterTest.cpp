/*
 * Tests ProcessDetailPresenter, which turns an EnrichedProcess into the detail sheet. Its inputs
 * are optional ProcessFacts, which are nullopt until the slower reading answers, and a
 * ProcessDetailContext. It produces the sheet's texts, the parent and children lists and a
 * copyable summary. ProcessFacts::make normalises what was read, and LatestRequest keeps only the
 * newest reading current. A fixed clock, owner uid and date formatter keep every expected string
 * deterministic, and the fixture resets the language to English around each test because several
 * tests switch to Chinese.
 */
#include <gtest/gtest.h>

#include "app/present/common/OutsideText.h"
#include "app/present/process/LatestRequest.h"
#include "app/present/process/ProcessDetailPresenter.h"
#include "kit/analysis/Aggregator.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

using test::process;

// The formatter just prefixes "T" to the raw time, so a started line reads like "T1000042". now is
// 2,000,000 seconds, which gives the uptimes below.
ProcessDetailContext context() {
    ProcessDetailContext c;
    c.now = 2'000'000;
    c.ownUID = 501;
    c.dateAndTime = [](int64_t t) { return "T" + std::to_string(t); };
    return c;
}

// Keyed by pid; emplace keeps the first process if two share a pid.
std::unordered_map<int32_t, EnrichedProcess> mapOf(const std::vector<EnrichedProcess>& processes) {
    std::unordered_map<int32_t, EnrichedProcess> map;
    for (const auto& p : processes) map.emplace(p.pid(), p);
    return map;
}

class ProcessDetailPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// Only arguments containing a space are wrapped in double quotes. Quotes inside are left as they
// are, tabs don't cause quoting, and empty arguments keep their separating spaces. Bytes that are
// not UTF-8 pass through unchanged, since repair happens later when the text is drawn.
TEST_F(ProcessDetailPresenterTest, ShellJoinedTable) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"sh -c", {"/bin/sh", "-c", "echo hi"}, "/bin/sh -c \"echo hi\""},
        {"quote inside is not escaped", {"say", "a \"b\""}, "say \"a \"b\"\""},
        {"a tab is not a space", {"x", "a\tb"}, "x a\tb"},
        {"empty", {}, ""},
        {"an empty argument keeps its place", {"a", "", "b"}, "a  b"},
        {"an empty last argument", {"a", ""}, "a "},
        {"bytes that are not UTF-8 stay the process's", {"x", "a\xFF b"}, "x \"a\xFF b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessDetailPresenter::shellJoined(c.arguments), c.expected) << c.name;
}

TEST_F(ProcessDetailPresenterTest, OwnerAndStateTexts) {
    // uid 0 reads as root, the context's own uid (501) as "You", and any other uid as "uid N".
    EXPECT_EQ(ProcessDetailPresenter::ownerText(0, 501), "root (0)");
    EXPECT_EQ(ProcessDetailPresenter::ownerText(501, 501), "You (501)");
    EXPECT_EQ(ProcessDetailPresenter::ownerText(502, 501), "uid 502");
    // States 1 to 5 have names, and values outside them are shown as their number, as 0 and 6
    // show.
    const char* states[] = {"0", "Idle", "Running", "Sleeping", "Stopped", "Zombie", "6"};
    for (int32_t s = 0; s <= 6; ++s) EXPECT_EQ(ProcessDetailPresenter::stateText(s), states[s]) << s;
}

// Open files are deduplicated, sorted and capped at 50 shown; the count counts distinct paths and
// is absent when there are none.
TEST_F(ProcessDetailPresenterTest, OpenFilesCountTable) {
    struct Case {
        const char* name;
        std::vector<std::string> raw;
        std::optional<std::string> count;
        std::size_t shown;
        std::string first;
    };
    // The paths are pushed in descending order (/f/179 down to /f/100), so /f/100 coming first
    // proves the shown list is sorted, not just cut.
    std::vector<std::string> eighty;
    for (int i = 79; i >= 0; --i) eighty.push_back("/f/" + std::to_string(100 + i));
    const Case cases[] = {
        {"one path on several descriptors", {"/tmp/a", "/tmp/a", "/tmp/a"}, "1 paths (showing first 50)", 1, "/tmp/a"},
        {"three distinct paths", {"/c", "/a", "/b", "/a"}, "3 paths (showing first 50)", 3, "/a"},
        {"eighty paths, fifty shown", eighty, "80 paths (showing first 50)", 50, "/f/100"},
        {"none", {}, std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        // The argument order of make is arguments, working directory, open files, thread count.
        const auto facts = ProcessFacts::make({}, std::nullopt, c.raw, std::nullopt);
        const auto texts = ProcessDetailPresenter::texts(process(5, "p"), facts, context());
        EXPECT_EQ(texts.filesCount, c.count) << c.name;
        ASSERT_EQ(texts.files.size(), c.shown) << c.name;
        if (c.shown > 0) {
            EXPECT_EQ(texts.files.front(), c.first) << c.name;
        }
        EXPECT_TRUE(std::is_sorted(texts.files.begin(), texts.files.end())) << c.name;
    }
    // Before the reading answers: the note, no count.
    EXPECT_FALSE(ProcessDetailPresenter::texts(process(5, "p"), std::nullopt, context()).filesCount);
}

// An empty working directory becomes absent, a missing thread count becomes 0, and empty file
// paths are dropped before sorting and deduplicating.
TEST_F(ProcessDetailPresenterTest, FactsNormalised) {
    const auto facts = ProcessFacts::make({"a"}, std::string(), {"", "/b", "/a"}, std::nullopt);
    EXPECT_FALSE(facts.cwd);
    EXPECT_EQ(facts.threads, 0);
    EXPECT_EQ(facts.files, (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(ProcessDetailPresenterTest, RuntimeAndCommandBeforeAndAfterLoading) {
    auto p = process(9, "worker", 1024 * 1024);
    p.sample.threads = 3;
    p.sample.cpuPercent = 7.25;
    const auto before = ProcessDetailPresenter::texts(p, std::nullopt, context());
    // Before loading, the thread chip uses the sample's count (3) and CPU is shown to one decimal,
    // so 7.25 reads "7.2%".
    ASSERT_EQ(before.chips.size(), 4u);
    EXPECT_EQ(before.chips[0], (ChipContent{"Memory", "1 MB", Tint::secondary}));
    EXPECT_EQ(before.chips[1], (ChipContent{"CPU", "7.2%", Tint::secondary}));
    EXPECT_EQ(before.chips[2].value, "3");
    EXPECT_EQ(before.chips[3].value, "footprint");
    EXPECT_FALSE(before.commandLine);
    // Facts not yet loaded show an em dash rather than an empty value.
    EXPECT_EQ(before.workingDirectory.value, "\u2014");
    EXPECT_FALSE(before.pausedNote);

    const auto facts = ProcessFacts::make({"/usr/bin/worker", "--name", "a b"}, "/srv", {}, 17);
    const auto after = ProcessDetailPresenter::texts(p, facts, context());
    // Once loaded, the thread chip takes the facts' 17 over the sample's 3.
    EXPECT_EQ(after.chips[2].value, "17");
    EXPECT_EQ(after.commandLine, "/usr/bin/worker --name \"a b\"");
    EXPECT_EQ(after.workingDirectory, (DetailRow{"Working directory", "/srv"}));

    // An unreadable thread count shows 0 once loaded.
    EXPECT_EQ(ProcessDetailPresenter::texts(p, ProcessFacts{}, context()).chips[2].value, "0");
}

// A start time of 0 shows as a dash, while the uptime still counts from 0: 2,000,000 s is 23 days
// (1,987,200 s) plus 12,800 s, which is 3 hr. State 4 reads Stopped and sets the paused note, and
// an empty attribution key shows a dash.
TEST_F(ProcessDetailPresenterTest, IdentityRows) {
    auto p = process(9, "worker");
    p.attribution.key = "";
    p.sample.key.startedAt = 0;
    p.sample.uid = 0;
    p.sample.state = 4;
    const auto texts = ProcessDetailPresenter::texts(p, std::nullopt, context());
    const std::vector<DetailRow> expected{
        {"PID", "9"},       {"Started", "\u2014"},      {"Uptime", "23 d 3 hr"},        {"Owner", "root (0)"},
        {"State", "Stopped"}, {"Path", "\u2014"}, {"Service / app", "\u2014"},
    };
    EXPECT_EQ(texts.identity, expected);
    EXPECT_TRUE(texts.pausedNote);
    EXPECT_EQ(texts.subtitle, "pid 9 · Example · App");
    EXPECT_EQ(texts.symbol, "app");
    EXPECT_TRUE(texts.evidence.empty());
    EXPECT_EQ(texts.evidenceMissing, "No attribution evidence recorded.");
}

// The sheet is opened on a group's member (the roster) or on a process of
// the live sample (the tree). The system's owners carry keys the app made
// up; the row names them as those pages do, in either language, while unit
// names and app ids stay as they are.
TEST_F(ProcessDetailPresenterTest, ServiceRowNamesTheSystemsOwnersAsThePagesDo) {
    // Builds a process with the given attribution kind, key and display name.
    const auto owned = [](int32_t pid, std::string name, int64_t memory, Attribution::Kind kind, std::string key,
                          std::string display) {
        auto p = process(pid, std::move(name), memory, 0);
        p.attribution = Attribution{kind, std::move(key), std::move(display), std::nullopt, {}};
        return p;
    };
    // A system process as attribution leaves it, and as a group holds it.
    const auto member = [](const EnrichedProcess& p) {
        // Runs the single process through Aggregator::groups and takes the first group's first
        // member, so the test sees the process as the roster holds it.
        const std::vector<EnrichedProcess> sample{p};
        return Aggregator::groups(sample).front().processes.front();
    };
    const int64_t small = 8 * 1024 * 1024;
    // A system process at the pooling threshold keeps a group of its own and is shown by its name.
    // A small one is pooled and shown as the other-system group.
    const int64_t large = Aggregator::systemPoolThreshold;
    struct Case {
        const char* what;
        AppLanguage language;
        bool grouped;
        EnrichedProcess process;
        std::string shown;
    };
    // The language is set before T("System"), so the display name is made in the case's language,
    // as attribution would make it.
    const auto systemOf = [&](int32_t pid, std::string name, int64_t memory, AppLanguage language) {
        L10n::setLanguage(language, false);
        return owned(pid, std::move(name), memory, Attribution::Kind::system, "system", T("System"));
    };
    // The rows show four outcomes. A pooled system process reads "System (other)" in its language,
    // and a large one reads its own name. Outside a group a system process reads "System". Other
    // kinds show their key as it is, even one beginning "system:".
    const std::vector<Case> cases{
        {"pooled system process", AppLanguage::english, true, systemOf(3, "cron", small, AppLanguage::english),
         "System (other)"},
        {"pooled system process, Chinese", AppLanguage::chinese, true, systemOf(3, "cron", small, AppLanguage::chinese),
         "系统（其他）"},
        {"large system process", AppLanguage::english, true, systemOf(4, "Xorg", large, AppLanguage::english), "Xorg"},
        {"large system process, Chinese", AppLanguage::chinese, true, systemOf(4, "Xorg", large, AppLanguage::chinese),
         "Xorg"},
        {"system process of the live sample", AppLanguage::english, false,
         systemOf(5, "cron", small, AppLanguage::english), "System"},
        {"system process of the live sample, Chinese", AppLanguage::chinese, false,
         systemOf(5, "cron", small, AppLanguage::chinese), "系统"},
        {"user service", AppLanguage::chinese, true,
         owned(6, "syncthing", small, Attribution::Kind::agent, "syncthing.service", "syncthing"), "syncthing.service"},
        {"a unit named like the system's key", AppLanguage::english, true,
         owned(7, "x", small, Attribution::Kind::daemon, "system:x.service", "x"), "system:x.service"},
        {"desktop app", AppLanguage::chinese, true,
         owned(8, "gnome-terminal-server", small, Attribution::Kind::app, "org.gnome.Terminal.desktop", "终端"),
         "org.gnome.Terminal.desktop"},
    };
    for (const auto& c : cases) {
        // Building the case vector switched the language per row, so it is set again for each case
        // before the texts are made.
        L10n::setLanguage(c.language, false);
        const EnrichedProcess shown = c.grouped ? member(c.process) : c.process;
        const auto texts = ProcessDetailPresenter::texts(shown, std::nullopt, context());
        // The Service / app row is the last of the seven identity rows.
        ASSERT_EQ(texts.identity.size(), 7u) << c.what;
        EXPECT_EQ(texts.identity.back().value, c.shown) << c.what;
        EXPECT_EQ(texts.identity.back().label, T("Service / app")) << c.what;
    }
}

// The parent is looked up by ppid in the map. Children are processes whose ppid is this pid,
// listed by memory from largest down and capped at 12, while the heading counts all of them. Child
// i has 1024 × (i+1) bytes, so child19 comes first and the twelfth is child8.
TEST_F(ProcessDetailPresenterTest, RelationshipsTable) {
    auto self = process(100, "self");
    self.sample.ppid = 1;
    std::vector<EnrichedProcess> all{self};
    for (int i = 0; i < 20; ++i) {
        auto child = process(200 + i, "child" + std::to_string(i), int64_t{1024} * (i + 1));
        child.sample.ppid = 100;
        all.push_back(child);
    }
    auto parentless = mapOf(all);
    const auto texts = ProcessDetailPresenter::relationships(self, parentless);
    EXPECT_FALSE(texts.parent);  // PID 1 is not in the map
    EXPECT_EQ(texts.childrenHeading, "Children (20)");
    ASSERT_EQ(texts.children.size(), 12u);
    EXPECT_EQ(texts.children.front().name, "child19");
    EXPECT_EQ(texts.children.back().name, "child8");
    EXPECT_EQ(texts.children.front().pidText, "pid 219");
    EXPECT_FALSE(texts.noChildren);

    auto parent = process(1, "launchd");
    all.push_back(parent);
    const auto withParent = ProcessDetailPresenter::relationships(self, mapOf(all));
    ASSERT_TRUE(withParent.parent);
    EXPECT_EQ(withParent.parent->name, "launchd");

    // A process that names itself as its parent is not its own child.
    auto loop = process(300, "loop");
    loop.sample.ppid = 300;
    // A process whose ppid is its own pid is skipped as a child, so there is no heading and the
    // no-children text shows instead.
    const auto alone = ProcessDetailPresenter::relationships(loop, mapOf({loop}));
    EXPECT_TRUE(alone.children.empty());
    EXPECT_EQ(alone.noChildren, "No child processes.");
    EXPECT_FALSE(alone.childrenHeading);
}

// The summary has five fixed lines; path, cmd and cwd lines are added only when they are known.
TEST_F(ProcessDetailPresenterTest, SummaryLines) {
    auto p = process(42, "node", 2048);
    p.sample.cpuPercent = 3;
    // No path, copied before loading: exactly five lines.
    EXPECT_EQ(ProcessDetailPresenter::summary(p, std::nullopt, context()),
              "node (pid 42)\nstarted: T1000042\nowner: You (501)\nmemory: 2 KB\ncpu: 3.0%");

    p.sample.path = "/usr/bin/node";
    const auto facts = ProcessFacts::make({"node", "server.js"}, "/srv/app", {}, 4);
    EXPECT_EQ(ProcessDetailPresenter::summary(p, facts, context()),
              "node (pid 42)\nstarted: T1000042\nowner: You (501)\nmemory: 2 KB\ncpu: 3.0%\n"
              "path: /usr/bin/node\ncmd: node server.js\ncwd: /srv/app");

    // Labels stay English in Chinese.
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto chinese = ProcessDetailPresenter::summary(p, std::nullopt, context());
    // rfind at position 0 tests for a prefix, showing that the labels stay English after switching
    // to Chinese.
    EXPECT_EQ(chinese.rfind("node (pid 42)\nstarted: ", 0), 0u);
}

// Concatenates unit times; used to build long runs of multi-byte characters.
std::string repeat(std::string_view unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// Whether `text` is whole UTF-8 (no character cut in two).
bool wholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four. Anything else, such as a stray continuation byte, gives 0 and fails.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A character whose bytes run past the end was cut short and fails.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Ordinary long command lines (a Java class path, a browser's flags) are
// shown whole, whatever their lines; one near the kernel's 2 MB bound is
// shown in part, ending in an ellipsis, cut between characters, with a note
// that "Copy summary" holds it all; the copied summary keeps every argument.
// The bound and both sizes of the note are the command line's own: bidi
// controls, drawn as "<U+202E>", take more room shown than in it, and a
// byte that is not UTF-8 is one byte of it, drawn as U+FFFD.
TEST_F(ProcessDetailPresenterTest, AHugeCommandLineIsBoundedOnScreenAndWholeInTheSummary) {
    // The bound must hold at least 32 KB so the ordinary long rows stay whole.
    constexpr std::size_t limit = ProcessDetailPresenter::commandByteLimit;
    ASSERT_GE(limit, 32u * 1024u) << "ordinary long command lines are shown whole";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool whole;
    };
    std::vector<std::string> huge{"/usr/bin/sleep"};
    // Fourteen arguments of 130,000 bytes make about 1.82 MB, near the kernel's argument limit.
    for (int i = 0; i < 14; ++i) huge.push_back(std::string(130'000, 'a'));
    std::string classPath;
    while (classPath.size() < 30'000) classPath += "/usr/share/java/library-" + std::to_string(classPath.size()) + ".jar:";
    std::vector<std::string> browser{"/usr/lib/chromium/chromium"};
    // The loop stops at 400 elements, the program path included.
    for (int i = 0; browser.size() < 400; ++i) browser.push_back("--enable-features=Feature" + std::to_string(i));
    const Case cases[] = {
        {"a 30 KB Java class path", {"/usr/bin/java", "-cp", classPath, "org.example.Main"}, true},
        {"a browser's 400 flags", browser, true},
        {"a thousand lines of a script", {"sh", "-c", repeat("x\n", 1000)}, true},
        {"exactly at the bound", {std::string(limit, 'b')}, true},
        {"14 arguments of 130 KB", huge, false},
        {"one byte past the bound", {std::string(limit + 1, 'b')}, false},
        {"two-byte characters", {"echo", repeat("\u00e9", 20'000)}, false},
        {"three-byte characters after one ASCII", {"e", repeat("\u6c49", 12'000)}, false},
        {"four-byte characters", {"e", repeat("\U0001F600", 9'000)}, false},
        {"line feeds", {"sh", "-c", repeat("x\n", 20'000)}, false},
        {"line separators", {"printf", repeat("y\u2028", 12'000)}, false},
        {"bidi controls within the bound", {"printf", repeat("\u202Ea", 6'000)}, true},
        {"bidi controls past the bound", {"printf", repeat("\u2066x", 8'253)}, false},
        {"empty arguments", {"env", "", "-i", "", ""}, true},
        {"bytes that are not UTF-8 within the bound", {"cat", "caf\xE9", "\xC3", "\xED\xA0\x80"}, true},
        {"40,000 bytes that are not UTF-8", {"idleU", "--flag", std::string(40'000, '\x80')}, false},
        {"a character cut short at the bound", {std::string(limit - 2, 'c') + "\xE6\xB1" + "d"}, false},
    };
    auto p = process(77, "sleep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = ProcessDetailPresenter::shellJoined(c.arguments);
        // drawn repeats what the screen applies to the raw text, repair then block, so a whole
        // line must equal drawn(whole).
        const auto drawn = [](std::string_view part) { return outside_text::block(text::repairedUTF8(part)); };
        const auto facts = ProcessFacts::make(c.arguments, std::nullopt, {}, 1);
        const auto texts = ProcessDetailPresenter::texts(p, facts, context());
        ASSERT_TRUE(texts.commandLine);
        const std::string& shown = *texts.commandLine;
        ASSERT_TRUE(wholeUtf8(shown));
        const std::string summary = ProcessDetailPresenter::summary(p, facts, context());
        // The summary holds the whole joined line after UTF-8 repair only, never cut and never
        // blocked.
        EXPECT_NE(summary.find("\ncmd: " + text::repairedUTF8(whole)), std::string::npos) << "summary cut";
        if (c.whole) {
            EXPECT_EQ(shown, drawn(whole));
            EXPECT_FALSE(texts.commandCut);
            continue;
        }
        ASSERT_TRUE(shown.ends_with("\u2026"));
        // The command line's first `kept` bytes (at most the bound), drawn.
        std::size_t kept = 0;
        // A cut between characters can drop at most three bytes of a four-byte character, so only
        // kept values from the bound down to bound−3 are tried, the largest first.
        for (std::size_t bytes = limit; bytes > limit - 4 && kept == 0; --bytes) {
            if (drawn(std::string_view(whole).substr(0, bytes)) + "\u2026" == shown) kept = bytes;
        }
        // kept stays 0 when no prefix matches, so this check fails if the shown text is not the
        // drawn start of the line.
        EXPECT_GT(kept, limit - 4) << "not the start of the command line, or not as much as the bound holds";
        ASSERT_TRUE(texts.commandCut);
        // The note takes sizes in bytes of the command line itself, not of the drawn text.
        EXPECT_EQ(*texts.commandCut, ProcessDetailPresenter::commandCutText(kept, whole.size()));
    }
}

// Where the command line is cut, the note says how much is shown and that
// "Copy summary" holds all of it, in either language; sizes that round
// alike are given to the byte, so the note never reads as if nothing were cut.
TEST_F(ProcessDetailPresenterTest, ACutCommandLineSaysThatCopySummaryHoldsAllOfIt) {
    // Sizes round to KB or MB, but when both round to the same text they are given in bytes. For
    // example, 32,767 and 32,775 both round to 32 KB, so bytes are used. 33,300 / 1024 ≈ 32.5
    // rounds to 33 KB, and 1,820,173 / 1,048,576 ≈ 1.74 reads 1.7 MB.
    struct Case {
        std::size_t shown;
        std::size_t total;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {32 * 1024, 1'820'173, "Showing the first 32 KB of 1.7 MB. \"Copy summary\" copies the whole command line.",
         "仅显示前 32 KB（共 1.7 MB）。“复制摘要”会复制完整的命令行。"},
        {32'767, 32'775,
         "Showing the first 32767 bytes of 32775 bytes. \"Copy summary\" copies the whole command line.",
         "仅显示前 32767 bytes（共 32775 bytes）。“复制摘要”会复制完整的命令行。"},
        {32 * 1024, 33'300, "Showing the first 32 KB of 33 KB. \"Copy summary\" copies the whole command line.",
         "仅显示前 32 KB（共 33 KB）。“复制摘要”会复制完整的命令行。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessDetailPresenter::commandCutText(c.shown, c.total), c.english) << c.total;
        L10n::setLanguage(AppLanguage::chinese, false);
        EXPECT_EQ(ProcessDetailPresenter::commandCutText(c.shown, c.total), c.chinese) << c.total;
        L10n::setLanguage(AppLanguage::english, false);
    }
    L10n::setLanguage(AppLanguage::chinese, false);
    // 40,000 bytes is past the bound, so this line is cut while the language is Chinese.
    const auto texts = ProcessDetailPresenter::texts(process(77, "sleep"),
                                                     ProcessFacts::make({std::string(40'000, 'a')}, std::nullopt, {}, 1),
                                                     context());
    EXPECT_EQ(texts.copyText, "复制摘要") << "the button the note names";
    ASSERT_TRUE(texts.commandCut);
    // The note names the copy button by its own localised text inside Chinese quotation marks.
    EXPECT_NE(texts.commandCut->find("“" + texts.copyText + "”"), std::string::npos);
    // A character of three bytes dropped at the bound, "…" (three bytes too) in its place.
    const std::string cutAtACharacter = std::string(ProcessDetailPresenter::commandByteLimit - 2, 'a') + "\u20ac";
    const auto same = ProcessDetailPresenter::texts(process(77, "sleep"),
                                                    ProcessFacts::make({cutAtACharacter}, std::nullopt, {}, 1), context());
    ASSERT_EQ(same.commandLine->size(), cutAtACharacter.size());
    EXPECT_TRUE(same.commandCut);
    // A 33,021-byte command line of bidi controls is 40 KB drawn; the note
    // gives the command line's own size, to the byte where both read 32 KB.
    L10n::setLanguage(AppLanguage::english, false);
    const std::vector<std::string> controlled{"printf", repeat("\u2066x", 8'253) + "ab"};
    ASSERT_EQ(ProcessDetailPresenter::shellJoined(controlled).size(), 33'021u);
    const auto controls = ProcessDetailPresenter::texts(process(77, "sleep"),
                                                        ProcessFacts::make(controlled, std::nullopt, {}, 1), context());
    ASSERT_TRUE(controls.commandCut);
    EXPECT_EQ(*controls.commandCut,
              "Showing the first 32767 bytes of 33021 bytes. \"Copy summary\" copies the whole command line.");
}

TEST_F(ProcessDetailPresenterTest, LatestRequestDropsOlderAnswers) {
    // begin hands out a token and only the newest one is current, so an older answer is dropped;
    // cancel makes no token current.
    LatestRequest requests;
    const auto first = requests.begin();
    const auto second = requests.begin();
    EXPECT_FALSE(requests.isCurrent(first));
    EXPECT_TRUE(requests.isCurrent(second));
    requests.cancel();
    EXPECT_FALSE(requests.isCurrent(second));
}

}  // namespace
}  // namespace quarn
