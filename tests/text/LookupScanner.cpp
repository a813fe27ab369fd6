/*
 * Turns C++ source into a flat token list, then picks out the string literals passed to the lookup
 * calls. The Lexer walks the text once, keeping a cursor and a line counter. It drops comments,
 * numbers, character literals and whitespace. It emits identifiers, one-character punctuation, and
 * string literals whose escapes are already resolved into UTF-8 bytes. lookupLiterals then matches
 * a lookup name followed by ( and a string token, joining any run of adjacent string tokens, so
 * the whole token list is built before matching starts.
 */
#include "LookupScanner.h"

#include <cstdint>

namespace quarn::test {
namespace {

// Matching looks only at identifier names, string contents and single punctuation characters, so
// multi-character operators such as :: or -> arrive as separate one-character tokens.
enum class TokenKind { identifier, string, other };

struct Token {
    TokenKind kind = TokenKind::other;
    std::string text;  // identifier name, resolved string content or the punctuation character
    int line = 0;
};

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || isDigit(c); }

// Encodes a code point as one to four UTF-8 bytes; for 0x2014 (below 0x10000) it writes 0xE2, then
// 0x80 | ((0x2014 >> 6) & 0x3F) = 0x80, then 0x80 | 0x14 = 0x94.
void appendUTF8(std::string& out, uint32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

// Returns -1 for a non-hex character, which the escape loops use as their stop condition.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Works over a borrowed view, so the source must outlive the Lexer; i_ and line_ advance together
// so each token records the line where it starts.
class Lexer {
public:
    explicit Lexer(std::string_view source) : source_(source) {}

    std::vector<Token> tokens() {
        std::vector<Token> out;
        while (i_ < source_.size()) {
            const char c = source_[i_];
            // Newlines are counted here and in the comment, raw-literal and line-splice paths; any
            // path that skipped a newline without counting it would shift every later line number.
            if (c == '\n') {
                ++line_;
                ++i_;
            } else if (startsWith("//")) {
                while (i_ < source_.size() && source_[i_] != '\n') ++i_;
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (c == '"') {
                out.push_back({TokenKind::string, quoted('"'), line_});
            } else if (c == '\'') {
                // Character literals are read only to get past them, so a quote inside one, as in
                // '"', does not open a string.
                quoted('\'');
            } else if (isDigit(c)) {
                skipNumber();
            } else if (isIdentifierStart(c)) {
                out.push_back(identifierOrPrefixedString());
            } else {
                // Spaces, tabs and carriage returns are dropped; any other character becomes a
                // one-character token.
                if (c != ' ' && c != '\t' && c != '\r') out.push_back({TokenKind::other, std::string(1, c), line_});
                ++i_;
            }
        }
        return out;
    }

private:
    bool startsWith(std::string_view text) const { return source_.substr(i_, text.size()) == text; }

    void skipBlockComment() {
        i_ += 2;
        while (i_ < source_.size() && !startsWith("*/")) {
            if (source_[i_] == '\n') ++line_;
            ++i_;
        }
        i_ += 2;
    }

    // Numbers may hold digit separators (1'000), which are not character literals.
    void skipNumber() {
        while (i_ < source_.size()) {
            const char c = source_[i_];
            // A sign continues the number only right after an exponent letter, so 1e-5 is skipped
            // whole while 3-1 stops at the minus.
            const bool exponentSign = (c == '+' || c == '-') && i_ > 0 &&
                                      (source_[i_ - 1] == 'e' || source_[i_ - 1] == 'E' ||
                                       source_[i_ - 1] == 'p' || source_[i_ - 1] == 'P');
            if (!isIdentifierChar(c) && c != '.' && c != '\'' && !exponentSign) break;
            ++i_;
        }
    }

    Token identifierOrPrefixedString() {
        const size_t start = i_;
        const int line = line_;
        while (i_ < source_.size() && isIdentifierChar(source_[i_])) ++i_;
        const std::string_view name = source_.substr(start, i_ - start);
        // A prefix makes a string only when a double quote follows at once; otherwise u8, L, R and
        // the rest stay ordinary identifiers.
        const bool prefix = name == "u8" || name == "u" || name == "U" || name == "L";
        const bool rawPrefix = name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR";
        if (i_ < source_.size() && source_[i_] == '"') {
            if (rawPrefix) return {TokenKind::string, raw(), line};
            if (prefix) return {TokenKind::string, quoted('"'), line};
        }
        return {TokenKind::identifier, std::string(name), line};
    }

    // R"delim(...)delim", taken as it stands.
    std::string raw() {
        const size_t open = source_.find('(', i_);
        if (open == std::string_view::npos) {
            i_ = source_.size();
            return {};
        }
        // The delimiter is whatever lies between the quote and the opening parenthesis; for
        // R"x(a)x" it is x, so the literal ends at )x" and not at the first )".
        const std::string close = ")" + std::string(source_.substr(i_ + 1, open - i_ - 1)) + "\"";
        const size_t end = source_.find(close, open);
        // An unterminated raw literal takes the rest of the source as its content and moves the
        // cursor to the end.
        const size_t stop = end == std::string_view::npos ? source_.size() : end;
        std::string content(source_.substr(open + 1, stop - open - 1));
        // The content is kept verbatim, so its newlines are counted here to keep later line
        // numbers right.
        for (char c : content) line_ += c == '\n' ? 1 : 0;
        i_ = end == std::string_view::npos ? source_.size() : end + close.size();
        return content;
    }

    // A quoted literal from its opening quote; escapes resolved.
    std::string quoted(char quote) {
        std::string out;
        ++i_;
        // A newline ends an unterminated literal without being consumed, so the main loop still
        // counts it; a backslash as the last character of the source is kept as it is.
        while (i_ < source_.size() && source_[i_] != quote && source_[i_] != '\n') {
            if (source_[i_] != '\\' || i_ + 1 >= source_.size()) {
                out.push_back(source_[i_++]);
                continue;
            }
            ++i_;
            escape(out);
        }
        if (i_ < source_.size() && source_[i_] == quote) ++i_;
        return out;
    }

    // Called with the cursor just past the backslash; consumes the escape and appends its resolved
    // bytes.
    void escape(std::string& out) {
        const char c = source_[i_++];
        switch (c) {
            case 'n': out.push_back('\n'); return;
            case 't': out.push_back('\t'); return;
            case 'r': out.push_back('\r'); return;
            case 'a': out.push_back('\a'); return;
            case 'b': out.push_back('\b'); return;
            case 'f': out.push_back('\f'); return;
            case 'v': out.push_back('\v'); return;
            // Reads every following hex digit, however many there are, and keeps only the low byte
            // of the value.
            case 'x': {
                uint32_t value = 0;
                while (i_ < source_.size() && hexValue(source_[i_]) >= 0) {
                    value = value * 16 + static_cast<uint32_t>(hexValue(source_[i_++]));
                }
                out.push_back(static_cast<char>(value & 0xFF));
                return;
            }
            case 'u':
            case 'U': {
                const size_t digits = c == 'u' ? 4 : 8;
                uint32_t value = 0;
                for (size_t k = 0; k < digits && i_ < source_.size() && hexValue(source_[i_]) >= 0; ++k) {
                    value = value * 16 + static_cast<uint32_t>(hexValue(source_[i_++]));
                }
                appendUTF8(out, value);
                return;
            }
            default:
                break;
        }
        // Octal escapes take one to three digits: \101 gives 65, while \1019 stops after 101 and
        // leaves the 9 as ordinary text.
        if (c >= '0' && c <= '7') {
            uint32_t value = static_cast<uint32_t>(c - '0');
            for (int k = 0; k < 2 && i_ < source_.size() && source_[i_] >= '0' && source_[i_] <= '7'; ++k) {
                value = value * 8 + static_cast<uint32_t>(source_[i_++] - '0');
            }
            out.push_back(static_cast<char>(value & 0xFF));
            return;
        }
        // Nothing is appended, but the line counter still advances so later tokens keep their true
        // line.
        if (c == '\n') {  // line splice
            ++line_;
            return;
        }
        out.push_back(c);  // \" \' \\ \?
    }

    std::string_view source_;
    size_t i_ = 0;
    int line_ = 1;
};

// An out-of-range index yields false, so callers may probe neighbours without a bounds check of
// their own.
bool isPunct(const std::vector<Token>& tokens, size_t index, std::string_view text) {
    return index < tokens.size() && tokens[index].kind == TokenKind::other && tokens[index].text == text;
}

// True when the token at `index` names a lookup: T, or t / tf after L10n::.
bool isLookupName(const std::vector<Token>& tokens, size_t index) {
    const Token& token = tokens[index];
    if (token.kind != TokenKind::identifier) return false;
    if (token.text == "T") {
        // Not a member: x.T(...) or p->T(...).
        if (index >= 1 && isPunct(tokens, index - 1, ".")) return false;
        // -> arrives as two one-character tokens, so it is matched as > preceded by -.
        if (index >= 2 && isPunct(tokens, index - 1, ">") && isPunct(tokens, index - 2, "-")) return false;
        return true;
    }
    // t and tf count only when the three tokens before them are L10n, : and :, so quarn::L10n::t
    // passes, while other::t and a bare t do not.
    if (token.text != "t" && token.text != "tf") return false;
    return index >= 3 && isPunct(tokens, index - 1, ":") && isPunct(tokens, index - 2, ":") &&
           tokens[index - 3].kind == TokenKind::identifier && tokens[index - 3].text == "L10n";
}

}  // namespace

std::vector<LookupLiteral> lookupLiterals(std::string_view source) {
    const std::vector<Token> tokens = Lexer(source).tokens();
    std::vector<LookupLiteral> found;
    // The bound i + 2 < size makes sure the name, the parenthesis and the first argument token all
    // exist before they are read.
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (!isLookupName(tokens, i) || !isPunct(tokens, i + 1, "(")) continue;
        size_t next = i + 2;
        // A first argument that is an identifier or an expression is skipped, since there is no
        // literal key to check.
        if (tokens[next].kind != TokenKind::string) continue;
        LookupLiteral literal{tokens[i].line, {}};
        while (next < tokens.size() && tokens[next].kind == TokenKind::string) literal.text += tokens[next++].text;
        found.push_back(std::move(literal));
    }
    return found;
}

}  // namespace quarn::test
