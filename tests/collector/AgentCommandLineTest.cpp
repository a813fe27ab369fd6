/*
 * Tests AgentCommandLine::parse, which turns the collector's arguments into an action, a sampling
 * interval, a database path, warnings and a usage mistake; it also tests the decimalNumber reader
 * and the usage text. Each table-driven case runs inside SCOPED_TRACE so that a failure names its
 * arguments. Options are found anywhere in the list, only the first occurrence of each counts, and
 * the argument right after an option is taken as its value whatever it says.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/collector/AgentCommandLine.h"
#include "kit/support/Paths.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// Brackets each argument so that empty ones and surrounding spaces show up in failure traces.
std::string shown(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "]";
    return text;
}

// Every line runs the collector; what differs is the interval and whether a
// WARN line names the value given.
TEST(AgentCommandLineTest, Interval) {
    struct Case {
        std::vector<std::string> arguments;
        double interval;
        std::string warning;  // "" for none
    };
    // Values from 5 up are used as given. Smaller ones are raised to 5, including -inf and an
    // underflow such as 1e-400, which reads as 0; NaN also becomes 5 but with its own warning.
    // Text that is not a plain decimal number (blanks, a unit, hex, a comma, empty text) falls
    // back to 60. 9e18 is accepted because it lies below 2^63.
    const Case cases[] = {
        {{"run"}, 60, ""},
        {{}, 60, ""},
        {{"run", "--interval", "30"}, 30, ""},
        {{"run", "--interval", "5"}, 5, ""},
        {{"run", "--interval", "5.0"}, 5, ""},
        {{"run", "--interval", "7.5"}, 7.5, ""},
        {{"run", "--interval", "+12"}, 12, ""},
        {{"run", "--interval", "1e2"}, 100, ""},
        {{"run", "--interval", "1e3"}, 1000, ""},
        {{"run", "--interval", "1E3"}, 1000, ""},
        {{"run", "--interval", ".5e2"}, 50, ""},
        {{"run", "--interval", "86400"}, 86'400, ""},
        {{"run", "--interval", "100000"}, 100'000, ""},
        {{"run", "--interval", "9e18"}, 9e18, ""},
        // Below 5, clamped to 5.
        {{"run", "--interval", "2"}, 5, "--interval \"2\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "4.99"}, 5, "--interval \"4.99\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "0"}, 5, "--interval \"0\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "-5"}, 5, "--interval \"-5\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "1e-300"}, 5, "--interval \"1e-300\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "1e-400"}, 5, "--interval \"1e-400\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "-inf"}, 5, "--interval \"-inf\" is below 5 s; sampling every 5 s"},
        {{"run", "--interval", "-1e400"}, 5, "--interval \"-1e400\" is below 5 s; sampling every 5 s"},
        // Not a number counts as 5.
        {{"run", "--interval", "nan"}, 5, "--interval \"nan\" is not a number; sampling every 5 s"},
        {{"run", "--interval", "NaN"}, 5, "--interval \"NaN\" is not a number; sampling every 5 s"},
        {{"run", "--interval", "-nan"}, 5, "--interval \"-nan\" is not a number; sampling every 5 s"},
        // No decimal number after it: 60.
        {{"run", "--interval", "abc"}, 60, "--interval \"abc\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", "5s"}, 60, "--interval \"5s\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", " 7"}, 60, "--interval \" 7\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", "7 "}, 60, "--interval \"7 \" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", "0x10"}, 60, "--interval \"0x10\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", "1,5"}, 60, "--interval \"1,5\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", "+-5"}, 60, "--interval \"+-5\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval", ""}, 60, "--interval \"\" is not a decimal number of seconds; sampling every 60 s"},
        {{"run", "--interval"}, 60, "--interval has no number after it; sampling every 60 s"},
        {{"--db", "/x", "--interval"}, 60, "--interval has no number after it; sampling every 60 s"},
        // Only the first occurrence counts, and the argument after it is its value whatever it is.
        {{"run", "--interval", "30", "--interval", "90"}, 30, ""},
        {{"run", "--interval", "30", "--interval", "abc"}, 30, ""},
        {{"run", "--interval", "30", "--interval"}, 30, ""},
        {{"run", "--interval", "--interval", "90"}, 60,
         "--interval \"--interval\" is not a decimal number of seconds; sampling every 60 s"},
        // Not the option itself.
        {{"--interval=30"}, 60, ""},
        {{"run", "--verbose", "extra", "-x", "30"}, 60, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        const AgentCommandLine line = AgentCommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, AgentCommandLine::Action::run);
        EXPECT_EQ(line.interval, c.interval);
        EXPECT_EQ(line.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST(AgentCommandLineTest, DatabasePath) {
    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    // The path used when --db is absent or has nothing after it.
    const std::string fallback = Paths::databaseURL(folders).string();
    struct Case {
        std::vector<std::string> arguments;
        std::string path;
        bool warned;  // the option stood last
    };
    // A value is taken as given even when it looks like an option, and a second --db is ignored
    // even when nothing follows it. Only a --db that stands last warns, and the fallback is then
    // kept.
    const Case cases[] = {
        {{"run"}, fallback, false},
        {{"run", "--db", "/tmp/x.sqlite"}, "/tmp/x.sqlite", false},
        {{"run", "--db", "relative dir/../x.sqlite"}, "relative dir/../x.sqlite", false},
        {{"--db", "/a", "--db", "/b"}, "/a", false},
        {{"--db", "/a", "--db"}, "/a", false},
        {{"--interval", "10", "--db", "/a"}, "/a", false},
        {{"--db", "-h"}, "-h", false},
        {{"--db", "--help"}, "--help", false},
        {{"--db", "--interval", "10"}, "--interval", false},
        // Verbatim, the empty text too: the store then refuses to open it.
        {{"run", "--db", ""}, "", false},
        {{"run", "--db"}, fallback, true},
        {{"--interval", "30", "--db"}, fallback, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        // parse is given the scratch folders here, so its fallback matches the one computed above.
        const AgentCommandLine line = AgentCommandLine::parse(c.arguments, folders);
        EXPECT_EQ(line.action, AgentCommandLine::Action::run);
        EXPECT_EQ(line.databasePath.string(), c.path);
        EXPECT_EQ(line.warnings, c.warned ? std::vector<std::string>{"--db has no path after it; using " + fallback}
                                          : std::vector<std::string>{});
    }
}

// What is left to the program: an interval the start line cannot print as
// whole seconds is refused, and "--help" shows the usage.
TEST(AgentCommandLineTest, Action) {
    using Action = AgentCommandLine::Action;
    const auto tooLarge = [](const std::string& value) {
        // The mistake expected for an interval at or above 2^63 seconds.
        return "--interval \"" + value + "\" is too large: the interval must be below 2^63 seconds";
    };
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string mistake;
    };
    // Only the exact "--help" asks for usage, and it wins over a too-large interval. "-h" is no
    // option, and "--help" taken as the value of --interval or --db does not count. Infinity,
    // 1e300 and huge integers are usage errors, but a too-large second --interval is ignored like
    // any repeat.
    const Case cases[] = {
        {{"run", "extra", "words"}, Action::run, ""},
        {{"--verbose"}, Action::run, ""},
        {{"-"}, Action::run, ""},
        {{"-h"}, Action::run, ""},
        {{"--help"}, Action::help, ""},
        {{"run", "--db", "/x", "--help"}, Action::help, ""},
        {{"--bogus", "--help"}, Action::help, ""},
        {{"--help", "--interval", "inf"}, Action::help, ""},
        {{"--interval", "--help"}, Action::run, ""},
        {{"--db", "--help"}, Action::run, ""},
        {{"run", "--interval", "inf"}, Action::usageError, tooLarge("inf")},
        {{"run", "--interval", "+Infinity"}, Action::usageError, tooLarge("+Infinity")},
        {{"run", "--interval", "1e400"}, Action::usageError, tooLarge("1e400")},
        {{"run", "--interval", "1e300"}, Action::usageError, tooLarge("1e300")},
        {{"run", "--interval", "99999999999999999999"}, Action::usageError, tooLarge("99999999999999999999")},
        // 2^63 - 1 reads as the double 2^63.
        {{"run", "--interval", "9223372036854775807"}, Action::usageError, tooLarge("9223372036854775807")},
        {{"run", "--interval", "30", "--interval", "inf"}, Action::run, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        const AgentCommandLine line = AgentCommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.mistake, c.mistake);
    }
    // The largest interval taken prints as a whole number of seconds.
    const AgentCommandLine largest = AgentCommandLine::parse({"--interval", "9223372036854774784"});
    EXPECT_EQ(largest.action, Action::run);
    // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63 because doubles in that
    // range are 1024 apart, so the cast to int64_t is exact.
    EXPECT_EQ(static_cast<int64_t>(largest.interval), int64_t{9'223'372'036'854'774'784});
}

TEST(AgentCommandLineTest, DecimalNumber) {
    // A refused text gives an empty optional. Overflow gives plus or minus infinity and underflow
    // gives 0 instead of a refusal, and "5." with a trailing dot is accepted.
    EXPECT_EQ(AgentCommandLine::decimalNumber("12.5"), 12.5);
    EXPECT_EQ(AgentCommandLine::decimalNumber("-12.5"), -12.5);
    EXPECT_EQ(AgentCommandLine::decimalNumber("5."), 5);
    EXPECT_EQ(AgentCommandLine::decimalNumber("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(AgentCommandLine::decimalNumber("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(AgentCommandLine::decimalNumber("1e-400"), 0);
    EXPECT_TRUE(std::isnan(*AgentCommandLine::decimalNumber("nan")));
    // Refused: empty text, a sign alone or doubled, an exponent with no digits before or after it,
    // hex and hex floats, trailing letters or a newline, a leading blank and digit separators.
    for (const char* text : {"", "+", "-", "e5", "5e", "0x10", "0X1p3", "5s", " 7", "7\n", "--5", "+-5", "1_000"}) {
        EXPECT_FALSE(AgentCommandLine::decimalNumber(text)) << text;
    }
}

TEST(AgentCommandLineTest, UsageNamesEveryOption) {
    const std::string usage = AgentCommandLine::usage();
    // Only the presence of each option and the QUARN_VERBOSE=1 setting is checked, so the wording
    // and order of the text can change freely.
    for (const char* part : {"run", "--interval <seconds>", "--db <path>", "--help", "QUARN_VERBOSE=1"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace quarn
