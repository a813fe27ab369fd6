/*
 * Checks NotificationManager's pressure gate over a fake service, in-memory defaults and a fake
 * clock. A table covers permission, post result and the time since the last stored post; further
 * tests cover how content is built, overlapping calls, the gate reopening after every kind of
 * ending, and answers that come after the manager is gone. The fake answers synchronously unless
 * holdAnswers is set, so `notify` can read the outcome right after the call.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/crash/FakeNotificationService.h"
#include "app/model/NotificationManager.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/MemoryUserDefaults.h"

namespace quarn {
namespace {

// The fake clock starts here, so every stored time in the table is `start` plus or minus an
// offset.
constexpr double start = 1'700'000'000.0;
const std::string key = NotificationManager::lastKey;

// Members are built in declaration order, so the manager is built after the service, defaults and
// clock it refers to.
struct PressureGate : testing::Test {
    test::FakeNotificationService service;
    MemoryUserDefaults defaults;
    FakeClock clock{start};
    NotificationManager manager{service, defaults, clock};

    // Calls maybeNotifyPressure and returns its outcome once it ended.
    std::optional<bool> notify(const std::string& headline = "Memory is tight", const std::string& detail = "Warning") {
        // Stays empty when the service holds its answer.
        std::optional<bool> outcome;
        manager.maybeNotifyPressure(headline, detail, [&](bool posted) { outcome = posted; });
        return outcome;
    }
};

// One row of the table: whether checkAvailable says yes, whether post succeeds, the stored last
// time as seconds before `start`, whether a post is made, and what is stored afterwards.
struct GateCase {
    const char* name;
    bool authorised;
    bool postSucceeds;
    std::optional<double> secondsSinceLast;  // none: nothing stored
    bool posts;
    std::optional<double> storedAfter;  // none: key still absent
};

class PressureGateTable : public PressureGate, public testing::WithParamInterface<GateCase> {};

TEST_P(PressureGateTable, PostsAndStoresAsTheGateSays) {
    const GateCase& c = GetParam();
    service.available = c.authorised;
    service.postSucceeds = c.postSucceeds;
    // An offset of 1800 stores start - 1800; a negative offset such as -60 stores a time in the
    // future.
    if (c.secondsSinceLast) defaults.set(key, start - *c.secondsSinceLast);

    EXPECT_EQ(notify(), c.posts);

    EXPECT_EQ(service.posts.size(), c.posts ? 1u : 0u);
    EXPECT_EQ(defaults.doubleFor(key), c.storedAfter);
}

// Exactly 1800 s waits and 1800.001 s posts, so the gate needs strictly more than 1800 s. A stored
// time in the future also waits. Without permission, nothing stored changes. A failed post still
// stores `start`.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressureGateTable,
    testing::Values(
        GateCase{"FirstCallPosts", true, true, std::nullopt, true, start},
        GateCase{"Exactly1800SecondsLaterWaits", true, true, 1800.0, false, start - 1800.0},
        GateCase{"AMomentAfter1800SecondsPosts", true, true, 1800.001, true, start},
        GateCase{"LastInTheFutureWaits", true, true, -60.0, false, start + 60.0},
        GateCase{"NoPermissionPostsAndStoresNothing", false, true, std::nullopt, false, std::nullopt},
        GateCase{"NoPermissionKeepsTheStoredTime", false, true, 7200.0, false, start - 7200.0},
        GateCase{"FailedPostStillStoresTheTime", true, false, 3600.0, true, start}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(PressureGate, ContentIsTitledQuarnAndJoinsHeadlineAndDetail) {
    notify("Memory is tight", "Warning");
    // 1801 s is past the 1800 s limit, so the second call may post.
    clock.advance(1801);
    // With an empty headline the body is the detail alone, with no separator.
    notify("", "Critical");

    ASSERT_EQ(service.posts.size(), 2u);
    EXPECT_EQ(service.posts[0].title, "Quarn");
    EXPECT_EQ(service.posts[0].body, "Memory is tight \u00B7 Warning");
    EXPECT_EQ(service.posts[1].body, "Critical");
}

TEST_F(PressureGate, OverlappingCallsPostOnce) {
    service.holdAnswers = true;
    std::optional<bool> first;
    std::optional<bool> second;
    manager.maybeNotifyPressure("A", "Warning", [&](bool posted) { first = posted; });
    manager.maybeNotifyPressure("B", "Warning", [&](bool posted) { second = posted; });

    // The second call is answered false at once, while the first call's answer is still held.
    EXPECT_EQ(second, false);  // turned away while the first waits for the service
    // release also runs answers queued while it runs, so the first call's post is made and
    // answered here.
    service.release();

    EXPECT_EQ(first, true);
    ASSERT_EQ(service.posts.size(), 1u);
    EXPECT_EQ(service.posts[0].body, "A \u00B7 Warning");
    EXPECT_EQ(defaults.doubleFor(key), start);
}

TEST_F(PressureGate, EveryEndingLetsTheNextCallThrough) {
    service.available = false;
    EXPECT_EQ(notify(), false);
    service.available = true;
    // The fake clock has not moved, and nothing was stored by the refused call, so this call
    // posts.
    EXPECT_EQ(notify(), true);  // a refusal does not leave the gate shut
    EXPECT_EQ(notify(), false);  // too soon
    // 1800.5 s is past the 1800 s limit.
    clock.advance(1800.5);
    service.postSucceeds = false;
    EXPECT_EQ(notify(), true);  // neither does "too soon" or a failed post
    clock.advance(1800.5);
    EXPECT_EQ(notify(), true);
    EXPECT_EQ(service.posts.size(), 3u);
}

// The held answer comes after shortLived is destroyed. Nothing is called, posted or stored.
TEST_F(PressureGate, AnswerAfterTheManagerIsGoneIsDropped) {
    service.holdAnswers = true;
    bool called = false;
    {
        NotificationManager shortLived(service, defaults, clock);
        shortLived.maybeNotifyPressure("A", "Warning", [&](bool) { called = true; });
    }
    service.release();
    EXPECT_FALSE(called);
    EXPECT_TRUE(service.posts.empty());
    EXPECT_FALSE(defaults.contains(key));
}

}  // namespace
}  // namespace quarn
