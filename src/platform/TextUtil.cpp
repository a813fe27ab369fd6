/*
 * Implements the text helpers. utf8SequenceLength classifies one leading UTF-8 sequence, and
 * isValidUTF8 and repairedUTF8 both walk their input with it. The file also holds ASCII-only
 * trimming and lower-casing, splitting into views, and strict decimal parsing. trim, split and
 * nonEmptyLines return views into the caller's text, so that text must outlive them.
 */
#include "platform/TextUtil.h"

#include <charconv>

namespace quarn::text {

std::size_t utf8SequenceLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead byte; every later byte just has to be a
    // continuation byte.
    unsigned char low = 0x80;   // allowed range of the second byte
    unsigned char high = 0xBF;
    // Lead bytes 0xC0 and 0xC1 are excluded because they could only encode overlong forms of
    // ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as broken.
    if (bytes.size() < length) return 0;
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        // A continuation byte has the bit pattern 10xxxxxx.
        if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool isValidUTF8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    std::string repaired;
    repaired.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            repaired += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the truncated pair E2 82 at the end becomes two U+FFFD.
            bytes.remove_prefix(1);
            continue;
        }
        repaired += bytes.substr(0, length);
        bytes.remove_prefix(length);
    }
    return repaired;
}

std::string_view trim(std::string_view value) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
    return value;
}

std::vector<std::string_view> split(std::string_view value, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t end = value.find(separator, start);
        if (end == std::string_view::npos) {
            // The last field is always pushed: "" gives one empty field, and "a," gives "a" and
            // "".
            fields.push_back(value.substr(start));
            return fields;
        }
        fields.push_back(value.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string_view> nonEmptyLines(std::string_view value) {
    std::vector<std::string_view> lines;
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
    const size_t digitsFrom = !plus && value.front() == '-' ? 1 : 0;
    // A lone "-" or "+" has no digits and is rejected.
    if (digitsFrom == value.size()) return std::nullopt;
    for (size_t i = digitsFrom; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
    }
    Number number = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    // Out-of-range values fail here, such as "2147483648" for int32_t.
    if (result.ec != std::errc() || result.ptr != value.data() + value.size()) return std::nullopt;
    return number;
}
}  // namespace

std::optional<int32_t> parseInt32(std::string_view value) { return parseSigned<int32_t>(value); }
std::optional<int64_t> parseInt64(std::string_view value) { return parseSigned<int64_t>(value); }

std::string lowercased(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        // Bytes outside A to Z, including all non-ASCII bytes, are left unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace quarn::text
