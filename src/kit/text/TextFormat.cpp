/*
 * Implements a printf-style formatter over FormatArg values, which hold an integer, a double or a
 * string. formatText scans the format once, parses each specifier into a Spec (optional n$
 * position, flags, width, precision, skipped length modifiers) and hands it with its argument to
 * render, which converts the value and lets pad apply signs and width. Any argument type works
 * with any conversion, since the as* helpers convert between integer, real and text. Specifiers it
 * does not know are copied through unchanged, and a specifier with no argument left produces
 * nothing.
 */
#include "kit/text/TextFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace quarn {
namespace {

struct Spec {
    bool leftAlign = false;   // '-'
    bool plusSign = false;    // '+'
    bool blankSign = false;   // ' '
    bool zeroPad = false;     // '0'
    int width = 0;
    int precision = -1;       // -1: none given
    char conversion = 0;
};

// Reads up to 4 digits (larger widths are nobody's format); -1 when none.
int readNumber(std::string_view format, size_t& i) {
    int value = -1;
    int digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Digits past the fourth are consumed but ignored: "123456" reads as 1234.
        if (digits++ < 4) value = (value < 0 ? 0 : value * 10) + (format[i] - '0');
        ++i;
    }
    return value;
}

int64_t asInteger(const FormatArg& argument) {
    if (auto integer = std::get_if<int64_t>(&argument)) return *integer;
    if (auto real = std::get_if<double>(&argument)) {
        // Truncates toward zero within the 64-bit range; NaN and infinities give 0.
        if (!std::isfinite(*real)) return 0;
        if (*real >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (*real <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*real);
    }
    const auto& text = std::get<std::string>(argument);
    int64_t value = 0;
    // Only a leading decimal integer counts: "12abc" gives 12, while "abc", "+5" or an
    // out-of-range text leave value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double asReal(const FormatArg& argument) {
    if (auto real = std::get_if<double>(&argument)) return *real;
    if (auto integer = std::get_if<int64_t>(&argument)) return static_cast<double>(*integer);
    const auto& text = std::get<std::string>(argument);
    double value = 0;
    // Text that does not start with a number reads as 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string integerText(int64_t value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string realText(double value, int precision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    // The 400-byte buffer holds the widest finite double in fixed notation plus a modest
    // precision; a longer result, such as precision 500, fails and gives "0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string asText(const FormatArg& argument) {
    if (auto text = std::get_if<std::string>(&argument)) return *text;
    if (auto integer = std::get_if<int64_t>(&argument)) return integerText(*integer);
    const double real = std::get<double>(argument);
    if (!std::isfinite(real)) return realText(real, 0);
    char buffer[64];
    // The shortest text that reads back as the same double: 0.1 gives "0.1".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, real).ptr;
    return std::string(buffer, end);
}

// Applies sign flags and width to a rendered number or text.
std::string pad(std::string body, const Spec& spec, bool numeric) {
    // Signs go only on numbers not already negative, so "%+d" gives "+5" and "-5"; '+' wins over '
    // '.
    if (numeric && (body.empty() || body[0] != '-')) {
        if (spec.plusSign) body.insert(body.begin(), '+');
        else if (spec.blankSign) body.insert(body.begin(), ' ');
    }
    const auto width = static_cast<size_t>(std::max(spec.width, 0));
    // Width counts bytes, so text with multi-byte UTF-8 characters gets less padding than its
    // visible length suggests.
    if (body.size() >= width) return body;
    const size_t fill = width - body.size();
    if (spec.leftAlign) return body + std::string(fill, ' ');
    if (numeric && spec.zeroPad) {
        // Zeros go after any sign: "-5" with width 4 and '0' becomes "-005". Left alignment is
        // checked first and overrides zero padding.
        const size_t signLength = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        return body.substr(0, signLength) + std::string(fill, '0') + body.substr(signLength);
    }
    return std::string(fill, ' ') + body;
}

std::string render(const Spec& spec, const FormatArg& argument) {
    switch (spec.conversion) {
        case '@':
        case 's': {
            std::string text = asText(argument);
            // Precision cuts strings by bytes, not characters.
            if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
                text.resize(static_cast<size_t>(spec.precision));
            }
            return pad(std::move(text), spec, false);
        }
        case 'd':
        case 'i':
        case 'u':
            // 'u' goes through the same signed path, so -1 prints as "-1".
            return pad(integerText(asInteger(argument)), spec, true);
        default:  // f F e g: fixed notation
            return pad(realText(asReal(argument), spec.precision >= 0 ? spec.precision : 6), spec, true);
    }
}

bool isConversion(char c) {
    switch (c) {
        case '@': case 's': case 'd': case 'i': case 'u': case 'f': case 'F': case 'e': case 'g':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string formatText(std::string_view format, std::span<const FormatArg> arguments) {
    std::string out;
    out.reserve(format.size() + 16);
    size_t nextArgument = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // A doubled percent sign is a literal and consumes no argument.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        const size_t start = i++;
        Spec spec;
        // Positional index "n$".
        std::optional<size_t> position;
        {
            size_t probe = i;
            const int number = readNumber(format, probe);
            // Positions are 1-based: "%2$@" takes arguments[1]. "%0$" is not a position, and a
            // positional specifier leaves the sequential counter untouched.
            if (number > 0 && probe < format.size() && format[probe] == '$') {
                position = static_cast<size_t>(number - 1);
                i = probe + 1;
            }
        }
        for (; i < format.size(); ++i) {
            const char flag = format[i];
            if (flag == '-') spec.leftAlign = true;
            else if (flag == '+') spec.plusSign = true;
            else if (flag == ' ') spec.blankSign = true;
            else if (flag == '0') spec.zeroPad = true;
            else if (flag == '#' || flag == '\'') continue;
            else break;
        }
        // No width digits give -1, clamped to 0 for no padding; a '.' with no digits means
        // precision 0.
        spec.width = std::max(readNumber(format, i), 0);
        if (i < format.size() && format[i] == '.') {
            ++i;
            spec.precision = std::max(readNumber(format, i), 0);
        }
        // Length modifiers such as "ll" in "%lld" are skipped; the conversion character alone
        // decides the rendering.
        while (i < format.size() && (format[i] == 'l' || format[i] == 'h' || format[i] == 'q' || format[i] == 'z' ||
                                     format[i] == 'j' || format[i] == 't' || format[i] == 'L')) {
            ++i;
        }
        // Only the text up to the unknown character is copied; that character is then read as
        // plain text, so "%x" comes out as "%x", and a lone '%' at the end is kept too.
        if (i >= format.size() || !isConversion(format[i])) {
            // Not a specifier we know: keep the text as it stands.
            out.append(format.substr(start, i - start));
            continue;
        }
        spec.conversion = format[i++];
        const size_t index = position ? *position : nextArgument++;
        // An index past the last argument drops the specifier from the output.
        if (index < arguments.size()) out += render(spec, arguments[index]);
    }
    return out;
}

}  // namespace quarn
