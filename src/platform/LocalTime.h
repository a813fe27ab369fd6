// Local calendar time in the process's time zone (TZ), and the user's
// preferred languages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct LocalDateTime {
    int year = 1970;   // e.g. 2024
    int month = 1;     // 1 to 12
    int day = 1;       // 1 to 31
    int hour = 0;      // 0 to 23
    int minute = 0;    // 0 to 59
    int second = 0;    // 0 to 60
};

namespace localtime {

// The local calendar time of a Unix second; absent when it cannot be represented.
std::optional<LocalDateTime> fromUnix(int64_t unixSeconds);
// The Unix second of a local calendar time (fields out of range roll over,
// as in mktime); absent when it cannot be represented.
std::optional<int64_t> toUnix(const LocalDateTime& local);
// Unix second of the local midnight that starts the day of `unixSeconds`.
std::optional<int64_t> startOfDay(int64_t unixSeconds);
// Re-reads the TZ setting (tests change it).
void reloadTimeZone();

}  // namespace localtime

// The user's preferred languages, most preferred first, as language
// identifiers ("zh-Hans-CN", "en-GB"): LANGUAGE, else LC_ALL, LC_MESSAGES, LANG.
std::vector<std::string> preferredLanguages();

}  // namespace quarn
