/*
 * Turns numbers, byte counts, seconds, Unix times and rows of cells into display text. Texts with
 * words go through T, which looks up the English key and then fills in the numbers, so a key
 * missing from the translation table shows in English. Dates go through the platform's local-time
 * conversion, and a time it cannot convert shows as an em dash. byteCount builds every byte text,
 * and signedByteCount, bytes and rate reuse it; table measures its cells with displayWidth, which
 * decodes UTF-8 through forEachScalar.
 */
#include "kit/text/Fmt.h"

#include <array>
#include <charconv>
#include <cmath>

#include "kit/text/L10n.h"
#include "kit/text/TextFormat.h"
#include "platform/LocalTime.h"
#include "platform/TextUtil.h"

namespace quarn::Fmt {
namespace {

// Whole part of a finite double as a 64-bit integer, clamped; NaN gives 0.
int64_t truncated(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? 0 : (value > 0 ? INT64_MAX : INT64_MIN);
    // The bounds sit just inside the 64-bit range (2^63 is about 9.223e18), so the cast below
    // never overflows.
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

std::string fixed(double value, int digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    std::string text(buffer, result.ptr);
    // Trailing zeros are stripped only after a decimal point: with two digits 2.50 gives "2.5" and
    // 2.00 gives "2", while a zero-digit "1020" keeps its zero.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

std::string twoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Decodes UTF-8 into scalars; a broken sequence counts as one scalar per byte.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        const std::size_t length = text::utf8SequenceLength(text);
        // Length 0 or 1 covers ASCII and any byte that starts no valid sequence; the byte's own
        // value stands as the scalar.
        if (length <= 1) {
            visit(static_cast<char32_t>(lead));
            text.remove_prefix(1);
            continue;
        }
        // The mask keeps the lead byte's payload bits: for 2 bytes 0x7F >> 2 = 0x1F keeps five
        // bits, for 3 bytes 0x0F keeps four, for 4 bytes 0x07 keeps three; each continuation byte
        // then adds six bits.
        char32_t scalar = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) scalar = (scalar << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
        visit(scalar);
        text.remove_prefix(length);
    }
}

bool isWide(char32_t c) {
    // Scalars in these blocks take two terminal columns; everything else, combining marks
    // included, counts as one.
    return (c >= 0x1101 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

}  // namespace

std::string percent(double value) { return formatText("%.1f%%", formatArgs(value)); }

std::string byteCount(int64_t count) {
    if (count < 1024) return count == 1 ? "1 byte" : std::to_string(count) + " bytes";
    static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr std::array<int, 6> digits{0, 1, 2, 2, 2, 2};
    size_t unit = 0;
    double value = static_cast<double>(count) / 1024.0;
    // Divides until the value drops below 1024 or EB is reached, so digits[unit] picks the
    // fraction digits of the final unit.
    while (unit + 1 < units.size() && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    std::string text = fixed(value, digits[unit]);
    // Rounding can reach a full 1024 of a unit: 1,048,575 bytes is 1023.999 KB, which prints with
    // no fraction as "1024" and so becomes "1 MB".
    if (text == "1024" && unit + 1 < units.size()) {
        ++unit;
        text = "1";
    }
    return text + " " + units[unit];
}

std::string signedByteCount(int64_t count) {
    if (count >= 0) return byteCount(count);
    // The magnitude of the most negative count does not fit: it is exactly 8 EB.
    if (count == INT64_MIN) return "-8 EB";
    // Every other negative count negates within range; -1 gives "-" + "1 byte".
    return "-" + byteCount(-count);
}

std::string bytes(std::optional<int64_t> count) {
    if (!count || *count < 1) return emDash;
    return byteCount(*count);
}

std::string duration(double seconds) {
    // Truncates toward zero; negative input stays below 60 and prints as negative seconds, so -5.9
    // gives "-5 sec".
    const int64_t x = truncated(seconds);
    if (!(seconds >= 60)) return T("%d sec", x);  // NaN lands here as 0 sec
    const int64_t m = x / 60;
    if (m < 60) return T("%d min", m);
    // From one hour up to one day: 3,720 s is 62 min, giving "1 hr 2 min"; an even 120 min gives
    // "2 hr".
    if (m < 1440) {
        const int64_t h = m / 60;
        const int64_t r = m % 60;
        return r != 0 ? T("%d hr %d min", h, r) : T("%d hr", h);
    }
    // Whole days with leftover hours, minutes dropped: 90,000 s is 1,500 min, so d = 1 and e = 25
    // % 24 = 1, giving "1 d 1 hr".
    const int64_t d = m / 1440;
    const int64_t e = (m / 60) % 24;
    return e != 0 ? T("%d d %d hr", d, e) : T("%d d", d);
}

std::string uptime(int64_t since, double now) {
    return duration(std::max(0.0, now - static_cast<double>(since)));
}

std::string dateTime(int64_t unixSeconds) {
    const auto local = localtime::fromUnix(unixSeconds);
    if (!local) return emDash;
    return twoDigits(local->month) + "-" + twoDigits(local->day) + " " + twoDigits(local->hour) + ":" +
           twoDigits(local->minute);
}

std::string day(int64_t unixSeconds) {
    const auto local = localtime::fromUnix(unixSeconds);
    if (!local) return emDash;
    // Years below 1000 get leading zeros so the key keeps four digits, e.g. 999 becomes "0999".
    std::string year = std::to_string(local->year);
    while (year.size() < 4) year.insert(year.begin(), '0');
    return year + "-" + twoDigits(local->month) + "-" + twoDigits(local->day);
}

std::optional<int64_t> date(std::string_view dayText) {
    // yyyy-M(M)-d(d): four-digit year, then month and day of one or two digits.
    auto number = [&](size_t& at, size_t minDigits, size_t maxDigits) -> std::optional<int> {
        // Reads at most maxDigits digits from `at`, fails when fewer than minDigits are there, and
        // moves `at` past them; the digits were checked, so from_chars always gets at most four
        // digits, which fit an int.
        size_t end = at;
        while (end < dayText.size() && end - at < maxDigits && dayText[end] >= '0' && dayText[end] <= '9') ++end;
        if (end - at < minDigits) return std::nullopt;
        int value = 0;
        std::from_chars(dayText.data() + at, dayText.data() + end, value);
        at = end;
        return value;
    };
    size_t at = 0;
    const auto year = number(at, 4, 4);
    // The year must be exactly four digits followed by '-'; a fifth digit lands on the '-' test
    // and fails it.
    if (!year || at >= dayText.size() || dayText[at++] != '-') return std::nullopt;
    const auto month = number(at, 1, 2);
    if (!month || at >= dayText.size() || dayText[at++] != '-') return std::nullopt;
    const auto dayOfMonth = number(at, 1, 2);
    // Any text after the day, such as a time, rejects the whole string.
    if (!dayOfMonth || at != dayText.size()) return std::nullopt;
    if (*month < 1 || *month > 12 || *dayOfMonth < 1) return std::nullopt;
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not; outside leap years February is capped at
    // 28 and the table's 29 is not used.
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    const int lastDay = (*month == 2 && !leap) ? 28 : monthDays[*month - 1];
    if (*dayOfMonth > lastDay) return std::nullopt;
    return localtime::toUnix(LocalDateTime{*year, *month, *dayOfMonth, 0, 0, 0});
}

std::string relative(int64_t unixSeconds, double now) {
    const double age = now - static_cast<double>(unixSeconds);
    // Negative ages, from times in the future, also read "just now".
    if (age < 60) return T("just now");
    if (age < 3600) return T("%d min ago", truncated(age / 60));
    // Counts are truncated: 5,400 s is 90 min and shows as "1 hr ago".
    if (age < 86400) return T("%d hr ago", truncated(age / 3600));
    return T("%d d ago", truncated(age / 86400));
}

std::string rate(double bytesPerDay) {
    if (!std::isfinite(bytesPerDay)) return emDash;
    // Only magnitudes of at least 1,024 bytes a day get a sign and unit; smaller ones in either
    // direction read "0/day". -3.2e9 gives n = 3,200,000,000, byteCount "2.98 GB", and "−2.98
    // GB/day" with the sign put before the translated text.
    const int64_t n = truncated(std::fabs(bytesPerDay));
    if (n > 1023) {
        return std::string(bytesPerDay >= 0 ? "+" : minusSign) + T("%@/day", byteCount(n));
    }
    return T("0/day");
}

int64_t displayWidth(std::string_view text) {
    int64_t width = 0;
    forEachScalar(text, [&](char32_t scalar) { width += isWide(scalar) ? 2 : 1; });
    return width;
}

std::string table(const std::vector<std::vector<std::string>>& rows,
                  const std::optional<std::vector<std::string>>& header) {
    std::vector<std::vector<std::string>> all;
    all.reserve(rows.size() + 1);
    if (header) all.push_back(*header);
    all.insert(all.end(), rows.begin(), rows.end());
    // No header and no rows give an empty text; a header alone gives the header line and its rule.
    if (all.empty()) return {};

    size_t columns = 0;
    // The longest row sets the column count; shorter rows just have fewer cells, while the rule
    // still spans every column.
    for (const auto& row : all) columns = std::max(columns, row.size());
    std::vector<int64_t> widths(columns, 0);
    for (const auto& row : all) {
        for (size_t j = 0; j < row.size(); ++j) widths[j] = std::max(widths[j], displayWidth(row[j]));
    }

    auto line = [&](const std::vector<std::string>& row) {
        std::string text;
        for (size_t j = 0; j < row.size(); ++j) {
            if (j > 0) text += "  ";
            // widths[j] is the column's maximum, so fill is never negative; in a column 3 wide a
            // right-aligned "5" becomes "  5".
            const auto fill = static_cast<size_t>(widths[j] - displayWidth(row[j]));
            // The last cell of each row is left-aligned, so a short row's final cell is
            // left-aligned even in a column that is otherwise right-aligned, and last cells carry
            // trailing blanks.
            const bool leftAligned = j == 0 || j + 1 == row.size();
            if (leftAligned) text += row[j] + std::string(fill, ' ');
            else text += std::string(fill, ' ') + row[j];
        }
        return text;
    };

    std::string out;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) out += "\n";
        out += line(all[i]);
        if (i == 0 && header) {
            out += "\n";
            for (size_t j = 0; j < columns; ++j) {
                if (j > 0) out += "  ";
                // One rule character per display column of the widest cell; each is three bytes in
                // UTF-8.
                for (int64_t k = 0; k < widths[j]; ++k) out += "\u2500";
            }
        }
    }
    return out;
}

}  // namespace quarn::Fmt
