#include <gtest/gtest.h>

#include "kit/collector/AgentCommandLine.h"
#include "kit/support/Paths.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

TEST(AgentCommandLineTest, Interval) {
    struct Case {
        std::vector<std::string> arguments;
        double interval;
    };
    const Case cases[] = {
        {{"run"}, 60},
        {{}, 60},
        {{"run", "--interval", "30"}, 30},
        {{"run", "--interval", "5"}, 5},
        {{"run", "--interval", "5.0"}, 5},
        {{"run", "--interval", "7.5"}, 7.5},
        {{"run", "--interval", "+12"}, 12},
        {{"run", "--interval", "1e2"}, 100},
        {{"run", "--interval", "86400"}, 86'400},
        {{"run", "--interval", "30", "--interval", "90"}, 30},
        {{"run", "--interval", "30", "--interval", "abc"}, 30},
        {{"--interval=30"}, 60},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += "[" + argument + "]";
        EXPECT_EQ(AgentCommandLine::parse(c.arguments).interval, c.interval) << shown;
    }
}

TEST(AgentCommandLineTest, DatabasePath) {
    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    const std::string fallback = Paths::databaseURL(folders).string();
    struct Case {
        std::vector<std::string> arguments;
        std::string path;
    };
    const Case cases[] = {
        {{"run"}, fallback},
        {{"run", "--db", "/tmp/x.sqlite"}, "/tmp/x.sqlite"},
        {{"run", "--db", "relative dir/../x.sqlite"}, "relative dir/../x.sqlite"},
        {{"--db", "/a", "--db", "/b"}, "/a"},
        {{"--interval", "10", "--db", "/a"}, "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentCommandLine::parse(c.arguments, folders).databasePath.string(), c.path) << c.path;
    }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST(AgentCommandLineTest, Action) {
    using Action = AgentCommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string unknown;
    };
    const Case cases[] = {
        {{"run"}, Action::run, ""},
        {{}, Action::run, ""},
        {{"run", "extra", "words"}, Action::run, ""},
        {{"--help"}, Action::help, ""},
        {{"-h"}, Action::help, ""},
        {{"run", "--db", "/x", "-h"}, Action::help, ""},
        {{"--verbose"}, Action::usageError, "--verbose"},
        {{"-"}, Action::usageError, "-"},
        {{"--interval=30"}, Action::usageError, "--interval=30"},
        {{"--bogus", "--help"}, Action::usageError, "--bogus"},
        {{"--help", "--bogus"}, Action::help, ""},
        // Values of the options are values, whatever they look like.
        {{"--interval", "+10"}, Action::run, ""},
        {{"--db", "-h"}, Action::run, ""},
        {{"--interval", "30", "--interval", "abc"}, Action::run, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += "[" + argument + "]";
        const AgentCommandLine line = AgentCommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.unknownOption, c.unknown) << shown;
        EXPECT_EQ(line.mistake, c.unknown.empty() ? "" : "unknown option " + c.unknown) << shown;
    }
}

// A value that cannot be what it stands for is a mistake, not the default:
// the agent would otherwise run with an interval or a database nobody asked for.
TEST(AgentCommandLineTest, ValuesThatCannotBeUsedAreMistakes) {
    const auto interval = [](const std::string& value) {
        return "--interval needs a number of seconds from 5 to 86400, not \"" + value + "\"";
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string mistake;
    };
    const Case cases[] = {
        {{"run", "--interval", "abc"}, interval("abc")},
        {{"run", "--interval", "1e400"}, interval("1e400")},
        {{"run", "--interval", " 30"}, interval(" 30")},
        {{"run", "--interval", ""}, interval("")},
        // Out of range: never clamped to a bound, never the default.
        {{"run", "--interval", "inf"}, interval("inf")},
        {{"run", "--interval", "-inf"}, interval("-inf")},
        {{"run", "--interval", "nan"}, interval("nan")},
        {{"run", "--interval", "99999999999999999999"}, interval("99999999999999999999")},
        {{"run", "--interval", "86400.5"}, interval("86400.5")},
        {{"run", "--interval", "1e300"}, interval("1e300")},
        {{"run", "--interval", "4.99"}, interval("4.99")},
        {{"run", "--interval", "2"}, interval("2")},
        {{"run", "--interval", "0"}, interval("0")},
        {{"run", "--interval", "-5"}, interval("-5")},
        {{"run", "--interval", "1e-300"}, interval("1e-300")},
        // An option standing last has no value.
        {{"run", "--interval"}, "--interval needs a number of seconds after it"},
        {{"run", "--db"}, "--db needs the path of a database file after it"},
        {{"--db", "/x", "--interval"}, "--interval needs a number of seconds after it"},
        {{"--interval", "30", "--db"}, "--db needs the path of a database file after it"},
        // The argument after the first occurrence is its value, whatever it is.
        {{"run", "--interval", "--interval", "90"}, interval("--interval")},
        {{"--db", "--odd name.sqlite", "--interval", "--db"}, interval("--db")},
        {{"run", "--db", ""}, "--db needs the path of a database file, not an empty text"},
        {{"--db", "", "--help"}, "--db needs the path of a database file, not an empty text"},
        {{"--bogus", "--interval", "abc"}, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += "[" + argument + "]";
        const AgentCommandLine line = AgentCommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, AgentCommandLine::Action::usageError) << shown;
        EXPECT_EQ(line.mistake, c.mistake) << shown;
    }
    // Help asked for before the mistake still wins.
    EXPECT_EQ(AgentCommandLine::parse({"--help", "--interval", "abc"}).action, AgentCommandLine::Action::help);
}

TEST(AgentCommandLineTest, UsageNamesEveryOption) {
    const std::string usage = AgentCommandLine::usage();
    for (const char* part : {"run", "--interval <seconds>", "--db <path>", "-h, --help", "QUARN_VERBOSE=1"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace quarn
