/*
 * Converts between Unix seconds and local wall-clock fields with localtime_r and mktime under the
 * process's time zone, and finds local midnight by a round trip through both. It also reads the
 * user's preferred languages from the locale variables, LANGUAGE first.
 */
#include "platform/LocalTime.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>

namespace quarn {
namespace localtime {

std::optional<LocalDateTime> fromUnix(int64_t unixSeconds) {
    // time_t may be narrower than int64_t, so out-of-range input gives nullopt rather than a
    // truncated cast.
    if (unixSeconds > std::numeric_limits<time_t>::max() || unixSeconds < std::numeric_limits<time_t>::min()) {
        return std::nullopt;
    }
    const time_t value = static_cast<time_t>(unixSeconds);
    tm parts{};
    if (localtime_r(&value, &parts) == nullptr) return std::nullopt;
    return LocalDateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                         parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::optional<int64_t> toUnix(const LocalDateTime& local) {
    tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    parts.tm_isdst = -1;  // let the zone rules decide
    errno = 0;
    const time_t value = mktime(&parts);
    // mktime returns -1 both on failure and for the valid instant one second before the epoch, so
    // errno, cleared just above, tells the two apart.
    if (value == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<int64_t> startOfDay(int64_t unixSeconds) {
    auto local = fromUnix(unixSeconds);
    if (!local) return std::nullopt;
    local->hour = 0;
    local->minute = 0;
    local->second = 0;
    return toUnix(*local);
}

// tzset rereads TZ and the zone data, so later localtime_r and mktime calls see a changed zone.
void reloadTimeZone() { tzset(); }

}  // namespace localtime

namespace {

// "zh_CN.UTF-8@latin" -> "zh-CN"; "C" and "POSIX" say nothing.
std::string languageIdentifier(std::string value) {
    if (auto cut = value.find_first_of(".@"); cut != std::string::npos) value.resize(cut);
    for (char& c : value) {
        if (c == '_') c = '-';
    }
    if (value == "C" || value == "POSIX") return {};
    return value;
}

}  // namespace

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    // LANGUAGE is a colon-separated priority list, so "de_DE:fr" gives {"de-DE", "fr"}; items that
    // normalise to nothing are skipped.
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr && list[0] != '\0') {
        std::stringstream items(list);
        std::string item;
        while (std::getline(items, item, ':')) {
            if (auto id = languageIdentifier(item); !id.empty()) languages.push_back(id);
        }
        if (!languages.empty()) return languages;
    }
    // Without a usable LANGUAGE, the first of these variables that is set decides alone: if it is
    // C or POSIX, the result is empty rather than falling through to the next variable.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
            if (auto id = languageIdentifier(value); !id.empty()) return {id};
            return {};
        }
    }
    return languages;
}

}  // namespace quarn
