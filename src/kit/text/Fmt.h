// Numbers, byte counts, durations, dates and rates as text. Texts with words
// are looked up in the translation table; numbers are applied afterwards.
//
// Byte texts use units of 1,024 with English unit names, a "." decimal point
// and no digit grouping: below 1,024 "1 byte" / "N bytes"; then KB with no
// fraction digits, MB with one, GB and above with two, trailing zeros dropped
// and a value that rounds up to 1,024 of a unit shown in the next unit
// (1,536 -> "2 KB", 1,572,864 -> "1.5 MB", 1,610,612,736 -> "1.5 GB").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

namespace Fmt {

inline constexpr const char* emDash = "\u2014";
inline constexpr const char* minusSign = "\u2212";

// "%.1f%%": 12.34 -> "12.3%".
std::string percent(double value);
// "—" when absent or below 1, else the byte text above.
std::string bytes(std::optional<int64_t> count);
// The byte text of a count of at least 1.
std::string byteCount(int64_t count);
// Any count, zero and negative ones included: "0 bytes", "-1 byte",
// "-512 MB" (a leading "-" before the magnitude's text).
std::string signedByteCount(int64_t count);
// "59 sec", "1 hr 1 min", "1 d 1 hr" ...
std::string duration(double seconds);
// duration(now - since), never below 0.
std::string uptime(int64_t since, double now);
// "MM-dd HH:mm" in the local time zone.
std::string dateTime(int64_t unixSeconds);
// "yyyy-MM-dd" in the local time zone: the day key.
std::string day(int64_t unixSeconds);
// The local midnight that a "yyyy-MM-dd" text names, as Unix seconds.
std::optional<int64_t> date(std::string_view dayText);
// "just now", "5 min ago", "3 hr ago", "2 d ago".
std::string relative(int64_t unixSeconds, double now);
// "+12 MB/day", "−3 GB/day", "0/day", "—" for a value that is not finite.
std::string rate(double bytesPerDay);
// A plain-text table: first and last cells left-aligned, the others
// right-aligned, two blanks between columns, a rule under a header.
std::string table(const std::vector<std::vector<std::string>>& rows,
                  const std::optional<std::vector<std::string>>& header = std::nullopt);
// Terminal columns of a text: 2 for wide East Asian scalars, else 1.
int64_t displayWidth(std::string_view text);

}  // namespace Fmt

}  // namespace quarn
