#include "kit/support/ControlText.h"

#include <cstddef>
#include <cstdint>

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

}  // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Control control = controlAt(text, i);
        if (control.length == 0) {
            out += text[i];
            ++i;
            continue;
        }
        switch (control.codePoint) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += control.codePoint < 0x80 ? fmt::format("\\x{:02x}", control.codePoint)
                                                : fmt::format("\\u{:04x}", control.codePoint);
        }
        i += control.length;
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
