/*
 * Checks how EventTapScanner turns raw tap records into display rows. It covers the event-mask
 * description, the sort order and field mapping of scan results, the 512-record cap, the empty
 * result when the list call fails, and the fallback chain for naming a tap's owner. The fake tap
 * and process sources let each test set records, application names or executable paths directly,
 * then read back what scan or processName returns.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "kit/inspect/EventTapScanner.h"
#include "platform/EventTapSource.h"
#include "platform/ProcessSource.h"
#include "platform/fakes/FakeEventTapSource.h"
#include "platform/fakes/FakeProcessSource.h"

namespace quarn {
namespace {

// Each case builds a mask from bit numbers. It expects the named bits joined by commas, lowest bit
// first. Bits without a name are dropped, and a mask with no named bit gives the placeholder. A
// mask with every bit from 4 to 31 set, or with any bit above 31, reads as ALL.
TEST(EventTapDescriptionTest, NamesSetBitsInAscendingOrder) {
    struct Case {
        const char* name;
        uint64_t mask;
        std::string description;
    };
    // Turns bit numbers into a mask: {10, 11, 12} gives 0x400 + 0x800 + 0x1000 = 0x1C00, which the
    // scanner names keyDown,keyUp,flags.
    const auto bits = [](std::initializer_list<int> numbers) {
        uint64_t mask = 0;
        for (int n : numbers) mask |= uint64_t{1} << n;
        return mask;
    };
    // The 0xFFFFFFEF and 0xFFFFFFF0 cases bracket the ALL rule. Bits 0 to 3 do not count toward
    // it, so 0xFFFFFFF0 is ALL. 0xFFFFFFEF lacks bit 4, so it still lists its seventeen named
    // bits.
    const Case cases[] = {
        {"keyboard bits joined without blanks", bits({10, 11, 12}), "keyDown,keyUp,flags"},
        {"ascending bit order", bits({14, 13}), "tablet,sysDefined"},
        {"mouse and scroll", bits({1, 2, 5, 22}), "leftDown,leftUp,mouseMoved,scroll"},
        {"unnamed bits are left out", bits({0, 8, 30}), "swipe"},
        {"only unnamed bits", bits({0, 8}), "\u2014"},
        {"empty mask", 0, "\u2014"},
        // Bit 4 is the one clear bit of the largest listed mask.
        {"largest mask that is still listed", 0xFFFFFFEFull,
         "leftDown,leftUp,rightDown,mouseMoved,leftDrag,rightDrag,keyDown,keyUp,flags,tablet,sysDefined,"
         "scroll,otherDown,otherUp,otherDrag,gesture,swipe"},
        {"bits 4 to 31 all set", 0xFFFFFFF0ull, "ALL"},
        {"any bit above 31", bits({32}), "ALL"},
        {"a high bit with a named one", bits({40, 10}), "ALL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventTapScanner::eventDescription(c.mask), c.description) << c.name;
    }
}

// Sets the latencies to half, equal to and double avg, so one number checks the whole min/avg/max
// mapping. Every record built here asks for bit 10 only, which is keyDown.
EventTapRecord tap(int32_t pid, uint32_t options, bool enabled, float avg, uint32_t location = 1) {
    EventTapRecord record;
    record.tappingProcess = pid;
    record.options = options;
    record.enabled = enabled;
    record.location = location;
    record.minUsecLatency = avg / 2;
    record.avgUsecLatency = avg;
    record.maxUsecLatency = avg * 2;
    record.eventsOfInterest = uint64_t{1} << 10;
    return record;
}

// Option value 1 makes the scanner report the tap with active false; value 0 makes it report the
// tap as active.
constexpr uint32_t listenOnly = 1;
constexpr uint32_t canChange = 0;

// Expected order: active taps before listen-only ones, enabled before disabled within each, then
// higher average latency first, with ties kept in input order.
TEST(EventTapScanTest, ActiveThenEnabledThenSlowestFirst) {
    FakeEventTapSource source;
    source.taps = std::vector<EventTapRecord>{
        tap(100, listenOnly, true, 900),   // 0
        tap(101, canChange, true, 20),     // 1
        tap(102, canChange, false, 5000),  // 2: active but disabled
        tap(103, canChange, true, 80),     // 3
        tap(104, listenOnly, false, 1),    // 4
        tap(105, canChange, true, 20),     // 5: ties with 1
        tap(106, listenOnly, true, 900),   // 6: ties with 0
    };
    FakeProcessSource processes;
    const auto taps = EventTapScanner::scan(source, processes);

    std::vector<int64_t> order;
    for (const auto& info : taps) order.push_back(info.index);
    // Trace: active enabled 3 (80) comes first, then 1 and 5 (20 each, input order), then active
    // disabled 2. After those come listen-only enabled 0 and 6 (900 each) and listen-only disabled
    // 4.
    EXPECT_EQ(order, (std::vector<int64_t>{3, 1, 5, 2, 0, 6, 4}));
    // The scanner must ask the source for exactly maxTaps records; the fake remembers the capacity
    // it was handed.
    EXPECT_EQ(source.lastCapacity, EventTapScanner::maxTaps);
    // The id joins pid and original record index, so 103-3 is pid 103 from record 3. The set check
    // below expects no two built infos to compare equal.
    EXPECT_EQ(taps.front().id(), "103-3");
    EXPECT_EQ(std::unordered_set<EventTapInfo>(taps.begin(), taps.end()).size(), taps.size());
}

// Records 322 and 323 are active but disabled, so they sort ahead of the listen-only listener and
// leave it last.
TEST(EventTapScanTest, RecordFieldsBecomeInfo) {
    FakeEventTapSource source;
    EventTapRecord record = tap(321, listenOnly, true, 12.5f, 2);
    record.eventsOfInterest = (uint64_t{1} << 10) | (uint64_t{1} << 11);
    source.taps = std::vector<EventTapRecord>{record, tap(322, canChange, false, 1, 0), tap(323, canChange, false, 1, 7)};
    FakeProcessSource processes;
    const auto taps = EventTapScanner::scan(source, processes);
    ASSERT_EQ(taps.size(), 3u);

    const EventTapInfo& listener = taps.back();
    EXPECT_EQ(listener.index, 0);
    EXPECT_EQ(listener.pid, 321);
    EXPECT_FALSE(listener.active);
    EXPECT_TRUE(listener.enabled);
    // Location 2 maps to Annotated and 0 to HID; an unlisted value such as 7 maps to a question
    // mark.
    EXPECT_EQ(listener.point, "Annotated");
    // 6.25 and 25 come from tap() halving and doubling the average of 12.5.
    EXPECT_DOUBLE_EQ(listener.minMicros, 6.25);
    EXPECT_DOUBLE_EQ(listener.avgMicros, 12.5);
    EXPECT_DOUBLE_EQ(listener.maxMicros, 25);
    EXPECT_EQ(listener.events, "keyDown,keyUp");
    EXPECT_EQ(listener.eventBits, record.eventsOfInterest);
    // With no application name and no known process, the owner name falls back to the pid.
    EXPECT_EQ(listener.name, "pid 321");
    EXPECT_EQ(taps[0].point, "HID");
    EXPECT_EQ(taps[1].point, "?");
}

// All 600 records are equal, so they keep input order. Only the first 512 are listed, and the last
// one shown carries index 511.
TEST(EventTapScanTest, OnlyTheFirst512TapsAreListed) {
    FakeEventTapSource source;
    source.taps = std::vector<EventTapRecord>(600, tap(7, canChange, true, 1));
    FakeProcessSource processes;
    const auto taps = EventTapScanner::scan(source, processes);
    ASSERT_EQ(taps.size(), 512u);
    EXPECT_EQ(taps.back().index, 511);
}

// A fake with no list set makes the list call fail; scan turns that into an empty vector rather
// than an error.
TEST(EventTapScanTest, FailedListGivesNoTaps) {
    FakeEventTapSource source;  // no list: the call fails
    FakeProcessSource processes;
    EXPECT_TRUE(EventTapScanner::scan(source, processes).empty());
    // Linux keeps no list of event taps.
    EXPECT_TRUE(EventTapScanner::scan().empty());
}

// Naming order: a non-empty application name from the tap source, then the last path part of the
// process's executable, then "pid" and the number. An empty name or empty path counts as missing,
// and a pid unknown to both sources also gets the fallback.
TEST(EventTapScanTest, OwnersAreNamedByApplicationThenExecutable) {
    FakeEventTapSource source;
    source.applications = {{10, "Keyboard Maestro"}, {11, ""}};
    FakeProcessSource processes;
    const auto withPath = [](int32_t pid, std::string path) {
        FakeProcess process;
        process.entry.pid = pid;
        process.path = std::move(path);
        return process;
    };
    processes.add(withPath(11, "/usr/libexec/inputd"));
    processes.add(withPath(12, "/opt/tools/bin/hotkeys"));
    processes.add(withPath(13, ""));

    EXPECT_EQ(EventTapScanner::processName(10, source, processes), "Keyboard Maestro");
    EXPECT_EQ(EventTapScanner::processName(11, source, processes), "inputd");  // empty app name falls through
    EXPECT_EQ(EventTapScanner::processName(12, source, processes), "hotkeys");
    EXPECT_EQ(EventTapScanner::processName(13, source, processes), "pid 13");
    EXPECT_EQ(EventTapScanner::processName(14, source, processes), "pid 14");
}

}  // namespace
}  // namespace quarn
