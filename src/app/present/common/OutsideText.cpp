/*
 * Rewrites outside text for display in one pass. shown copies ASCII through and decodes two- and
 * three-byte UTF-8 sequences to find bidi controls and, for one-line use, further line breaks.
 * Every other byte is copied unchanged. line and block differ only in the oneLine flag.
 */
#include "app/present/common/OutsideText.h"

#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace quarn::outside_text {
namespace {

constexpr std::array<char32_t, 12> bidiControls = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                                   0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};

// A linear search over the twelve listed controls.
bool isBidiControl(char32_t c) {
    for (const char32_t control : bidiControls) {
        if (c == control) return true;
    }
    return false;
}

bool isLineBreak(char32_t c) { return c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The code point of a well-formed two- or three-byte UTF-8 sequence at `at`,
// with its length; every character this file replaces is one of those.
std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    // continuation checks the bounds, so a sequence cut off at the end of the text yields nullopt
    // instead of a read past it.
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const uint8_t lead = byte(at);
    if ((lead & 0xE0) == 0xC0 && continuation(at + 1)) {
        return std::pair{static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F)), std::size_t{2}};
    }
    // For example, the bytes E2 80 AE give (2<<12)|(0<<6)|0x2E = 0x202E, with length 3.
    if ((lead & 0xF0) == 0xE0 && continuation(at + 1) && continuation(at + 2)) {
        return std::pair{static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) |
                                               (byte(at + 2) & 0x3F)),
                         std::size_t{3}};
    }
    // Malformed and four-byte sequences land here. The caller copies the lead byte, and their
    // continuation bytes never decode as leads, so they pass through unchanged.
    return std::nullopt;
}

std::string shown(std::string_view text, bool oneLine) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (oneLine && (c == '\n' || c == '\t' || c == '\v' || c == '\f')) {
            out += ' ';
            ++at;
            continue;
        }
        if (oneLine && c == '\r') {
            out += ' ';
            // CR LF is consumed as a pair, so "a\r\nb" becomes "a b" rather than showing two
            // spaces.
            at += (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
            continue;
        }
        // ASCII is copied here. In block mode that includes LF, CR, tab, VT and FF, because the
        // checks above are skipped.
        if ((static_cast<uint8_t>(c) & 0x80) == 0) {
            out += c;
            ++at;
            continue;
        }
        const auto decoded = decode(text, at);
        if (decoded && isBidiControl(decoded->first)) {
            // The code point is padded to at least four hex digits, so 0x061C reads "<U+061C>".
            out += fmt::format("<U+{:04X}>", static_cast<uint32_t>(decoded->first));
            at += decoded->second;
            continue;
        }
        if (oneLine && decoded && isLineBreak(decoded->first)) {
            out += ' ';
            at += decoded->second;
            continue;
        }
        // Only one byte advances here. Each following byte is examined on its own and, being a
        // continuation byte, is copied as is.
        out += c;
        ++at;
    }
    return out;
}

}  // namespace

std::string line(std::string_view text) { return shown(text, true); }

std::string block(std::string_view text) { return shown(text, false); }

}  // namespace quarn::outside_text
