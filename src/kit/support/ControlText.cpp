#include "kit/support/ControlText.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace quarn::control_text {
namespace {

// The code point of the control that starts `text` at `at` and the number of
// bytes it takes; 0 bytes when none starts there.
struct Control {
    uint32_t codePoint = 0;
    std::size_t length = 0;
};

Control controlAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t ahead) -> unsigned {
        return at + ahead < text.size() ? static_cast<unsigned char>(text[at + ahead]) : 0u;
    };
    const unsigned c = byte(0);
    if (c < 0x20 || c == 0x7F) return {c, 1};
    if (c == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return {byte(1), 2};  // C1 controls
    if (c == 0xD8 && byte(1) == 0x9C) return {0x061C, 2};                     // Arabic letter mark
    if (c != 0xE2) return {};
    const uint32_t codePoint = 0x2000 + ((byte(1) & 0x3Fu) << 6) + (byte(2) & 0x3Fu);
    if (byte(1) < 0x80 || byte(1) > 0x81 || byte(2) < 0x80 || byte(2) > 0xBF) return {};
    const bool marks = codePoint == 0x200E || codePoint == 0x200F;
    const bool separators = codePoint == 0x2028 || codePoint == 0x2029;
    const bool embeddings = codePoint >= 0x202A && codePoint <= 0x202E;
    const bool isolates = codePoint >= 0x2066 && codePoint <= 0x2069;
    if (marks || separators || embeddings || isolates) return {codePoint, 3};
    return {};
}

// Whether `codePoint` is one of the controls above, which are written as escapes.
bool isControl(uint32_t codePoint) {
    if (codePoint < 0x20 || codePoint == 0x7F) return true;
    if (codePoint >= 0x80 && codePoint <= 0x9F) return true;
    if (codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F) return true;
    if (codePoint == 0x2028 || codePoint == 0x2029) return true;
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void appendEscape(std::string& out, uint32_t codePoint) {
    switch (codePoint) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += codePoint < 0x80 ? fmt::format("\\x{:02x}", codePoint) : fmt::format("\\u{:04x}", codePoint);
    }
}

// The value of `count` lowercase hex digits at the start of `text` (the
// digits appendEscape writes); absent when they are not all there.
std::optional<uint32_t> hexValue(std::string_view text, std::size_t count) {
    if (text.size() < count) return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = value * 16 + static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The escape whose backslash stands just before `rest`: what it stands for
// and how many characters of `rest` it takes. Only the escapes that
// appendEscape writes, and a doubled backslash, count; none is 0 characters.
struct Escape {
    uint32_t codePoint = 0;
    std::size_t length = 0;
};

Escape escapeAfterBackslash(std::string_view rest) {
    if (rest.empty()) return {};
    switch (rest.front()) {
        case '\\': return {'\\', 1};
        case 'n': return {'\n', 1};
        case 'r': return {'\r', 1};
        case 't': return {'\t', 1};
        case 'x': {
            const auto value = hexValue(rest.substr(1), 2);
            const bool written = value && *value < 0x80 && isControl(*value) && *value != '\n' && *value != '\r' &&
                                 *value != '\t';
            return written ? Escape{*value, 3} : Escape{};
        }
        case 'u': {
            const auto value = hexValue(rest.substr(1), 4);
            return value && *value >= 0x80 && isControl(*value) ? Escape{*value, 5} : Escape{};
        }
        default: return {};
    }
}

void appendUTF8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// escaped() and stored() in one: `doubleBackslashes` doubles a backslash
// that would read as the start of an escape.
std::string written(std::string_view text, bool doubleBackslashes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Control control = controlAt(text, i);
        if (control.length != 0) {
            appendEscape(out, control.codePoint);
            i += control.length;
            continue;
        }
        out += text[i];
        if (doubleBackslashes && text[i] == '\\') {
            // What follows is written as it is unless it is a control, whose
            // escape starts with a backslash.
            const std::string_view rest = text.substr(i + 1);
            const bool beforeControl = !rest.empty() && controlAt(text, i + 1).length != 0;
            if (beforeControl || escapeAfterBackslash(rest).length != 0) out += '\\';
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string escaped(std::string_view text) { return written(text, false); }

std::string stored(std::string_view text) { return written(text, true); }

std::string fromStored(std::string_view form) {
    std::string out;
    out.reserve(form.size());
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] != '\\') {
            out += form[i];
            continue;
        }
        const Escape escape = escapeAfterBackslash(form.substr(i + 1));
        if (escape.length == 0) {
            out += '\\';
            continue;
        }
        appendUTF8(out, escape.codePoint);
        i += escape.length;
    }
    return out;
}

bool isPlain(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (controlAt(text, i).length != 0) return false;
    }
    return true;
}

}  // namespace quarn::control_text
