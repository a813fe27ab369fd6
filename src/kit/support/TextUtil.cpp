/*
 * Small byte-level text helpers that use no locale: a strict UTF-8 check, ASCII whitespace
 * trimming, splitting on one character, strict decimal parsing and ASCII lowercasing. split,
 * nonEmptyLines and trim return views into the caller's text, which must outlive them.
 */
#include "kit/support/TextUtil.h"

#include <charconv>

namespace quarn::text {

bool isValidUTF8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t scalar = 0;
        // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form, and
        // 0xF5 and above because they would start values past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            scalar = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            scalar = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            scalar = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // The lead byte alone cannot rule out overlong three- and four-byte forms, so the decoded
        // value is checked: E0 80 80 decodes to 0 and fails, and F4 90 80 80 decodes to 0x110000
        // and fails as past U+10FFFF.
        const bool overlong = (length == 3 && scalar < 0x800) || (length == 4 && scalar < 0x10000);
        if (overlong || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string_view trim(std::string_view value) {
    // Only the six ASCII whitespace bytes count.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
    return value;
}

std::vector<std::string_view> split(std::string_view value, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        // Each separator ends a field, so n separators give n + 1 fields: "a,,b" gives "a", "",
        // "b", and an empty text gives one empty field.
        const size_t end = value.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(value.substr(start));
            return fields;
        }
        fields.push_back(value.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string_view> nonEmptyLines(std::string_view value) {
    std::vector<std::string_view> lines;
    // Split on line feeds only, so a line from CRLF text keeps its "\r", and a line holding only
    // "\r" is kept.
    for (auto line : split(value, '\n')) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

namespace {
template <typename Number>
std::optional<Number> parseSigned(std::string_view value) {
    // One optional sign: "+" or "-", never both.
    const bool plus = !value.empty() && value.front() == '+';
    if (plus) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    // A minus is allowed only without a plus before it, so "+-5" fails; digitsFrom steps past it
    // so the digit check below accepts the rest.
    const size_t digitsFrom = !plus && value.front() == '-' ? 1 : 0;
    if (digitsFrom == value.size()) return std::nullopt;
    for (size_t i = digitsFrom; i < value.size(); ++i) {
        // Every character after the sign must be a digit, so " 7" or "1e3" fails.
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
    }
    Number number = 0;
    // from_chars reports an out-of-range value, such as "2147483648" for int32_t, as an error,
    // which gives absent.
    const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    if (result.ec != std::errc() || result.ptr != value.data() + value.size()) return std::nullopt;
    return number;
}
}  // namespace

std::optional<int32_t> parseInt32(std::string_view value) { return parseSigned<int32_t>(value); }
std::optional<int64_t> parseInt64(std::string_view value) { return parseSigned<int64_t>(value); }

std::string lowercased(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        // Only ASCII letters change; every byte of a multibyte UTF-8 sequence is 0x80 or above and
        // passes through.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace quarn::text
