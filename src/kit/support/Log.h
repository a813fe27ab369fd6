// The shared log: one line per message, "<UTC stamp> [LEVEL] message", appended
// to agent.log by both programs. Lines are built on the caller's thread and
// appended in order by one background writer; logging never blocks on the
// file or on standard error and never fails.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

class Log {
public:
    static void info(std::string_view message);
    // Written only while verbose; otherwise costs nothing but the message.
    static void debug(std::string_view message);
    // Something went wrong that the program worked around.
    static void warn(std::string_view message);
    // Also copied to standard error as "[quarn] " + message, at once and
    // only as far as standard error takes it without waiting.
    static void error(std::string_view message);

    // The message as it is written: control characters (line breaks, tabs,
    // escape, C1 controls, the Unicode line separators and the bidirectional
    // controls) as escapes such as "\n", "\x1b" or "\u2028", so a logged
    // value (a path, a program's output) can never start a line of its own
    // nor turn the rest of its line around (control_text::escaped).
    static std::string escaped(std::string_view message);

    // Starts as QUARN_VERBOSE == "1"; the agent sets it again at start.
    static bool isVerbose();
    static void setVerbose(bool verbose);
    // The rule for the environment's value: exactly "1" turns DEBUG lines on.
    static bool verboseFromEnvironment();

    // Waits until every submitted line has been appended.
    static void flush();

    // "2024-05-01T09:30:12Z" for a Unix second.
    static std::string stamp(int64_t unixSeconds);
};

}  // namespace quarn
