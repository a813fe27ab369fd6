/*
 * Pins the text of the formatting helpers to tables of input and expected output: durations, daily
 * rates, plain and signed byte counts, percentages, relative ages, local dates, and column tables.
 * The parametrised suites name each case after its name field, so a failure reports e.g.
 * Cases/DurationTest.Text/notANumber. Date tests run under a TZ set by a fixture that saves the
 * variable in SetUp and restores it in TearDown. After every change the fixture reloads the time
 * zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kit/text/Fmt.h"
#include "platform/LocalTime.h"

namespace quarn {
namespace {

// The value is a double so that NaN and infinity can be given.
struct TextCase {
    const char* name;
    double value;
    const char* expected;
};
// gtest accepts only letters, digits and underscores in a parameter name, which is why the name
// fields are written in camel case.
std::string caseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class DurationTest : public testing::TestWithParam<TextCase> {};
TEST_P(DurationTest, Text) { EXPECT_EQ(Fmt::duration(GetParam().value), GetParam().expected); }
// Durations are cut down, not rounded: 59.9 gives "59 sec" and 3599 gives "59 min". From one day
// on only days and hours show, so 90060 (1 d, 1 hr, 1 min) gives "1 d 1 hr". NaN reads as zero.
INSTANTIATE_TEST_SUITE_P(Cases, DurationTest,
                         testing::Values(TextCase{"underAMinute", 59.9, "59 sec"},
                                         TextCase{"zero", 0, "0 sec"},
                                         TextCase{"oneMinute", 60, "1 min"},
                                         TextCase{"lastMinute", 3599, "59 min"},
                                         TextCase{"oneHour", 3600, "1 hr"},
                                         TextCase{"hourAndMinute", 3660, "1 hr 1 min"},
                                         TextCase{"lastOfADay", 86399, "23 hr 59 min"},
                                         TextCase{"oneDay", 86400, "1 d"},
                                         TextCase{"dayAndHour", 90000, "1 d 1 hr"},
                                         TextCase{"minutesDroppedAfterADay", 90060, "1 d 1 hr"},
                                         TextCase{"notANumber", std::nan(""), "0 sec"}),
                         caseName);

class RateTest : public testing::TestWithParam<TextCase> {};
TEST_P(RateTest, Text) { EXPECT_EQ(Fmt::rate(GetParam().value), GetParam().expected); }
// Values are bytes per day; anything less than 1024 in either direction reads "0/day". Growth
// takes a plus sign, a shrink the minus sign U+2212, and a non-finite rate the dash U+2014.
INSTANTIATE_TEST_SUITE_P(Cases, RateTest,
                         testing::Values(TextCase{"justBelowAKilobyte", 1023.9, "0/day"},
                                         TextCase{"smallShrink", -1000, "0/day"},
                                         TextCase{"oneKilobyte", 1024, "+1 KB/day"},
                                         TextCase{"shrinkUsesMinusSign", -2048, "\u22122 KB/day"},
                                         TextCase{"growth", 1.5 * 1024 * 1024 * 1024, "+1.5 GB/day"},
                                         TextCase{"notANumber", std::nan(""), "\u2014"},
                                         TextCase{"infinite", INFINITY, "\u2014"}),
                         caseName);

struct BytesCase {
    const char* name;
    std::optional<int64_t> value;
    const char* expected;
};
class BytesTest : public testing::TestWithParam<BytesCase> {};
TEST_P(BytesTest, Text) { EXPECT_EQ(Fmt::bytes(GetParam().value), GetParam().expected); }
// Null, zero and negative values all read as a dash. Units step by 1024 and round to nearest: 1536
// bytes gives "2 KB", so kilobytes show no decimals, and 1048575 rounds up to "1 MB". Gigabytes
// keep up to two decimals and drop trailing zeros: 1288490189 is 1.2 GB and shows "1.2 GB",
// 1319743488 is about 1.229 GB and shows "1.23 GB".
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesTest,
    testing::Values(BytesCase{"absent", std::nullopt, "\u2014"}, BytesCase{"zero", 0, "\u2014"},
                    BytesCase{"negative", -5, "\u2014"}, BytesCase{"oneByte", 1, "1 byte"},
                    BytesCase{"bytes", 1023, "1023 bytes"}, BytesCase{"kilobyte", 1024, "1 KB"},
                    BytesCase{"kilobytesRound", 1536, "2 KB"}, BytesCase{"megabytes", 1572864, "1.5 MB"},
                    BytesCase{"megabyteTrailingZeroDropped", 2 * 1048576, "2 MB"},
                    BytesCase{"roundsUpToNextUnit", 1048575, "1 MB"},
                    BytesCase{"gigabytes", 1610612736, "1.5 GB"}, BytesCase{"gigabytesTwoDigits", 1288490189, "1.2 GB"},
                    BytesCase{"gigabytesTwoDigitsKept", 1319743488, "1.23 GB"},
                    BytesCase{"terabytes", int64_t{3} << 40, "3 TB"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

struct SignedBytesCase {
    const char* name;
    int64_t value;
    const char* expected;
};
class SignedBytesTest : public testing::TestWithParam<SignedBytesCase> {};
TEST_P(SignedBytesTest, Text) { EXPECT_EQ(Fmt::signedByteCount(GetParam().value), GetParam().expected); }
// Here negatives take an ASCII hyphen, unlike rate, and positives take no sign. INT64_MIN has no
// positive counterpart yet still gives "-8 EB", since 2^63 bytes is 8 × 2^60.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedBytesTest,
    testing::Values(SignedBytesCase{"zero", 0, "0 bytes"}, SignedBytesCase{"oneByteDown", -1, "-1 byte"},
                    SignedBytesCase{"bytesDown", -1023, "-1023 bytes"}, SignedBytesCase{"kilobyteDown", -1024, "-1 KB"},
                    SignedBytesCase{"kilobytesRound", -1536, "-2 KB"},
                    SignedBytesCase{"megabytesDown", -512 * 1048576LL, "-512 MB"},
                    SignedBytesCase{"positiveAsBytes", 1572864, "1.5 MB"},
                    SignedBytesCase{"mostNegative", INT64_MIN, "-8 EB"}),
    [](const testing::TestParamInfo<SignedBytesCase>& info) { return std::string(info.param.name); });

TEST(FmtTest, Percent) {
    // One decimal, rounded, so 99.95 shows "100.0%".
    EXPECT_EQ(Fmt::percent(12.34), "12.3%");
    EXPECT_EQ(Fmt::percent(0), "0.0%");
    EXPECT_EQ(Fmt::percent(99.95), "100.0%");
}

TEST(FmtTest, RelativeAges) {
    // A time 30 s ahead of now and an age of 59 s both read "just now"; 25 hours reads "1 d ago".
    // For uptime a start in the future gives "0 sec", and 90 s gives "1 min".
    const double now = 1'700'000'000;
    EXPECT_EQ(Fmt::relative(1'700'000'030, now), "just now");
    EXPECT_EQ(Fmt::relative(1'700'000'000 - 59, now), "just now");
    EXPECT_EQ(Fmt::relative(1'700'000'000 - 60, now), "1 min ago");
    EXPECT_EQ(Fmt::relative(1'700'000'000 - 3599, now), "59 min ago");
    EXPECT_EQ(Fmt::relative(1'700'000'000 - 3600, now), "1 hr ago");
    EXPECT_EQ(Fmt::relative(1'700'000'000 - 25 * 3600, now), "1 d ago");
    EXPECT_EQ(Fmt::uptime(1'700'000'100, now), "0 sec");
    EXPECT_EQ(Fmt::uptime(1'700'000'000 - 90, now), "1 min");
}

// Runs a block under a time zone and restores the previous one.
class TimeZoneTest : public testing::Test {
protected:
    // Setting TZ alone is not enough; reloadTimeZone makes the process read the new value.
    void setZone(const char* zone) {
        setenv("TZ", zone, 1);
        localtime::reloadTimeZone();
    }
    void TearDown() override {
        // An unset TZ was saved as nullopt, so it is unset again rather than left at the test's
        // zone.
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        localtime::reloadTimeZone();
    }
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneTest, DayKeysAreLocalDates) {
    const int64_t lateEvening = 1714606200;  // 2024-05-01 23:30 UTC
    setZone("UTC0");
    EXPECT_EQ(Fmt::day(lateEvening), "2024-05-01");
    EXPECT_EQ(Fmt::dateTime(lateEvening), "05-01 23:30");
    // "CET-1" is a POSIX zone one hour east of UTC with no daylight time, so the same instant
    // falls on the next day.
    setZone("CET-1");
    EXPECT_EQ(Fmt::day(lateEvening), "2024-05-02");
    EXPECT_EQ(Fmt::dateTime(lateEvening), "05-02 00:30");
}

TEST_F(TimeZoneTest, DateFromDayIsLocalMidnight) {
    setZone("CET-1");
    // Midnight of 2024-05-02 at UTC+1 is 23:00 UTC the day before; month and day with one digit
    // are accepted too.
    EXPECT_EQ(Fmt::date("2024-05-02"), 1714604400);  // 2024-05-01 23:00 UTC
    EXPECT_EQ(Fmt::date("2024-5-2"), 1714604400);
    EXPECT_EQ(Fmt::day(*Fmt::date("2024-02-29")), "2024-02-29");
    // Rejected: an empty text, month 13, 29 February in a non-leap year, 31 April, day zero, a
    // two-digit year, trailing text, other separators and letters.
    for (const char* bad : {"", "2024-13-01", "2023-02-29", "2024-04-31", "24-05-01", "2024-05-01x", "2024/05/01",
                            "yyyy-MM-dd", "2024-05-00"}) {
        EXPECT_FALSE(Fmt::date(bad).has_value()) << bad;
    }
}

TEST(FmtTest, TableAlignsByDisplayWidth) {
    EXPECT_EQ(Fmt::table({}), "");
    // A header gets a rule of box-drawing lines as wide as each column. Every cell is padded to
    // its column width, trailing blanks included, and columns are two blanks apart: "kernel_task"
    // sets the first column to 11.
    EXPECT_EQ(Fmt::table({{"kernel_task", "0"}}, std::vector<std::string>{"Name", "PID"}),
              "Name         PID\n"
              "───────────  ───\n"
              "kernel_task  0  ");
    // Middle cells are right-aligned; a wide character counts two columns.
    EXPECT_EQ(Fmt::table({{"a", "1", "x"}, {"bb", "22", "yy"}, {"中文", "3", "z"}}),
              "a      1  x \n"
              "bb    22  yy\n"
              "中文   3  z ");
}

TEST(FmtTest, DisplayWidth) {
    // Widths count terminal columns, not bytes: "中文" is six UTF-8 bytes but four columns. The pair
    // U+1100 and U+1101 pins a boundary, the first counting one column and the next two.
    EXPECT_EQ(Fmt::displayWidth(""), 0);
    EXPECT_EQ(Fmt::displayWidth("abc"), 3);
    EXPECT_EQ(Fmt::displayWidth("中文"), 4);
    EXPECT_EQ(Fmt::displayWidth("\u1100"), 1);
    EXPECT_EQ(Fmt::displayWidth("\u1101"), 2);
    EXPECT_EQ(Fmt::displayWidth("\uFF01"), 2);
    EXPECT_EQ(Fmt::displayWidth("é"), 1);
}

}  // namespace
}  // namespace quarn
