/*
 * Renders a LoginProgram as the text of a systemd user unit or of an XDG autostart desktop entry,
 * and parses such files back into the argument list they would run. Writing goes word by word
 * through format-specific quoting and then, for a desktop entry, whole-value string escaping,
 * refusing with nullopt whatever the format cannot carry. Reading undoes the same layers in
 * reverse: groupValues finds the key, the unescapers undo the escapes, and unitWords or execWords
 * split the words. unitExit separately turns `systemctl show` output into a UnitExit.
 */
#include "platform/linux/LoginEntryText.h"

#include <cstdint>

#include "platform/TextUtil.h"

namespace quarn::login_entry {
namespace {

// The collector must come back after a failed start, but not in a tight loop.
constexpr const char* restartDelaySeconds = "2";

// C0 controls and DEL count as control; bytes 0x80 and above, which make up UTF-8 sequences, pass.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Accepts the shell variable-name form [A-Za-z_][A-Za-z0-9_]*; an empty name or a leading digit is
// refused.
bool isShellName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

// Masks to the low nibble, so callers get the high digit by shifting first: 0x1b gives '1' from
// 0x1b >> 4, then 'b'.
char hexDigit(unsigned value) { return "0123456789abcdef"[value & 0xf]; }

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Quoted for a unit file; `dollars` doubles '$' where systemd expands variables.
std::optional<std::string> unitQuoted(std::string_view word, bool dollars) {
    if (!text::isValidUTF8(word)) return std::nullopt;
    std::string out = "\"";
    for (char c : word) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '%': out += "%%"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '$':
                out += dollars ? "$$" : "$";
                break;
            default:
                // Remaining control bytes become \xHH, so byte 0x01 is written as \x01; newline
                // and tab already have short escapes above.
                if (isControl(c)) {
                    const auto byte = static_cast<unsigned char>(c);
                    out += "\\x";
                    out += hexDigit(byte >> 4u);
                    out += hexDigit(byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// A value of a desktop entry's string type: backslash, line break, tab and
// carriage return escaped; absent for any other control character.
std::optional<std::string> desktopString(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control characters cannot be written in a desktop string value, so the
                // caller gets nullopt and refuses the whole entry.
                if (isControl(c)) return std::nullopt;
                out += c;
        }
    }
    return out;
}

bool isPlainExecChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Any character outside this set makes desktopExecWord quote the word.
    return std::string_view("/._-+=,:@").find(c) != std::string_view::npos;
}

// One "key=value" line's value from the group `group` of an ini-style file;
// every occurrence, in order.
std::vector<std::string> groupValues(std::string_view text, std::string_view group, std::string_view key) {
    std::vector<std::string> values;
    bool inGroup = false;
    for (std::string_view line : text::split(text, '\n')) {
        line = text::trim(line);
        // Blank and comment lines are skipped; a '[' line switches groups, so a key counts only
        // while the last header seen is exactly [group].
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            inGroup = line == "[" + std::string(group) + "]";
            continue;
        }
        if (!inGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Keys are compared exactly after trimming, so case matters, and a line without '=' is
        // ignored.
        if (text::trim(line.substr(0, equals)) != key) continue;
        values.emplace_back(text::trim(line.substr(equals + 1)));
    }
    return values;
}

// Splits a unit's command line as systemd does: blanks separate words,
// single or double quotes group them, C escapes inside and outside quotes.
std::vector<std::string> unitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Outside quotes a blank ends the current word; runs of blanks make no empty words,
        // because inWord is false between them.
        if (quote == 0 && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // Setting inWord before the quote check lets an empty pair of quotes yield an empty word.
        inWord = true;
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
            continue;
        }
        if (c == quote) {
            quote = 0;
            continue;
        }
        // A lone trailing backslash is kept literally; otherwise the next character is read as an
        // escape.
        if (c != '\\' || i + 1 >= line.size()) {
            word += c;
            continue;
        }
        const char next = line[++i];
        switch (next) {
            case 'n': word += '\n'; break;
            case 't': word += '\t'; break;
            case 'r': word += '\r'; break;
            case 's': word += ' '; break;
            case 'x': {
                // \x needs exactly two hex digits, as in \x20 for a space; anything else makes the
                // whole line unreadable, and the result is empty.
                const auto high = i + 1 < line.size() ? hexValue(line[i + 1]) : std::nullopt;
                const auto low = i + 2 < line.size() ? hexValue(line[i + 2]) : std::nullopt;
                if (!high || !low) return {};
                word += static_cast<char>(*high * 16 + *low);
                i += 2;
                break;
            }
            // Any other escaped character, a quote or a backslash included, is taken literally.
            default: word += next;
        }
    }
    // An unclosed quote also makes the line unreadable.
    if (quote != 0) return {};
    if (inWord) words.push_back(word);
    return words;
}

// "%%" is a percent sign; the other specifiers and field codes name
// nothing the collector uses and are dropped.
std::string withoutPercentCodes(std::string_view word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        // A doubled % collapses to one; for any other specifier, both the % and the character
        // after it are dropped, so "a%hb%%" becomes "ab%".
        if (i + 1 < word.size() && word[i + 1] == '%') out += '%';
        ++i;
    }
    return out;
}

// Undoes the $$ doubling that unitCommandWord adds: each kept '$' swallows only the '$' right
// after it, so "$$$" gives "$$".
std::string withSingleDollars(std::string_view word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        if (word[i] == '$' && i + 1 < word.size() && word[i + 1] == '$') ++i;
    }
    return out;
}

// The general string escapes of a desktop entry undone.
std::string desktopUnescaped(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        // An unknown escape keeps the character after the backslash, so a doubled backslash
        // becomes one; a trailing backslash stays.
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += value[i];
        }
    }
    return out;
}

// Splits an Exec value: blanks separate words, double quotes group them,
// and inside quotes a backslash takes the next character as it is.
std::vector<std::string> execWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // Each quote toggles quoting and is not kept, so a"b c"d is the single word "ab cd".
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // The backslash takes the next character literally whether or not it is inside quotes; a
        // trailing backslash is kept.
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            continue;
        }
        word += c;
    }
    if (quoted) return {};
    if (inWord) words.push_back(word);
    return words;
}

bool isEnvironmentAssignment(std::string_view word) {
    const size_t equals = word.find('=');
    // Matches NAME=anything with a shell-style NAME, which is what lets desktopEntryCommand skip
    // env's assignments.
    return equals != std::string_view::npos && isShellName(word.substr(0, equals));
}

}  // namespace

std::string unitFileName(std::string_view label) { return std::string(label) + ".service"; }
std::string desktopFileName(std::string_view label) { return std::string(label) + ".desktop"; }

std::optional<std::string> unitCommandWord(std::string_view word) { return unitQuoted(word, true); }

bool unitCanStartProgram(std::string_view path) {
    // Every byte is checked first, then every component after the leading slash, so "/a/../b"
    // fails while "/usr/bin/x" passes.
    if (!path.starts_with('/') || !text::isValidUTF8(path)) return false;
    for (char c : path) {
        if (isControl(c) || c == '\'' || c == '"' || c == '\\') return false;
    }
    for (const auto component : text::split(path.substr(1), '/')) {
        if (component.empty() || component == "." || component == "..") return false;
    }
    return true;
}

std::optional<std::string> desktopExecWord(std::string_view word) {
    if (!text::isValidUTF8(word)) return std::nullopt;
    // plain starts false for an empty word, so an empty argument is written as a pair of quotes
    // rather than vanishing.
    bool plain = !word.empty();
    for (char c : word) plain = plain && isPlainExecChar(c);
    std::string out;
    if (!plain) out += '"';
    for (char c : word) {
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
        // Percent is doubled whether or not the word is quoted, so "a b%" is written as "a b%%"
        // inside quotes.
        if (c == '%') out += '%';
    }
    if (!plain) out += '"';
    return out;
}

char autostartUnsafeCharacter(std::string_view word) {
    const size_t found = word.find_first_of("\\$`");
    return found == std::string_view::npos ? '\0' : word[found];
}

std::optional<std::string> unitText(const LoginProgram& program) {
    // The first argument is the program path, and it must pass unitCanStartProgram before any word
    // is quoted.
    if (program.arguments.empty() || !unitCanStartProgram(program.arguments.front())) return std::nullopt;
    std::string command;
    for (const auto& argument : program.arguments) {
        // The program's path is taken as it is: "$$" would stay two dollars there.
        const auto word = command.empty() ? unitQuoted(argument, false) : unitCommandWord(argument);
        if (!word) return std::nullopt;
        if (!command.empty()) command += ' ';
        command += *word;
    }
    const auto title = unitQuoted(program.title, false);
    // The quoted title serves only to confirm it is UTF-8; a line break would split the
    // Description line, so it is refused outright.
    if (!title || program.title.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    std::string environment;
    for (const auto& [name, value] : program.environment) {
        if (!isShellName(name)) return std::nullopt;
        // Each variable becomes its own quoted Environment= line holding NAME=value, with dollars
        // left single.
        const auto assignment = unitQuoted(name + "=" + value, false);
        if (!assignment) return std::nullopt;
        environment += "Environment=" + *assignment + "\n";
    }
    // The description is a plain value: only its specifiers need doubling.
    std::string description;
    for (char c : program.title) {
        description += c;
        if (c == '%') description += '%';
    }
    return "[Unit]\n"
           "Description=" + description + "\n"
           "\n"
           "[Service]\n"
           // exec: a program that cannot be started fails the start itself.
           "Type=exec\n"
           "ExecStart=" + command + "\n" + environment +
           // A stop by SIGTERM ends with status 0 and stays stopped; a failed
           // start is tried again.
           "Restart=on-failure\n"
           "RestartSec=" + restartDelaySeconds + "\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

std::optional<std::string> desktopEntryText(const LoginProgram& program) {
    if (program.arguments.empty()) return std::nullopt;
    std::string exec;
    if (!program.environment.empty()) {
        // A desktop entry cannot set variables itself; env does it for the program.
        exec = "env";
        for (const auto& [name, value] : program.environment) {
            // A value holding a backslash, dollar or backquote is refused, not escaped.
            if (!isShellName(name) || autostartUnsafeCharacter(value) != 0) return std::nullopt;
            const auto word = desktopExecWord(name + "=" + value);
            if (!word) return std::nullopt;
            exec += " " + *word;
        }
    }
    for (const auto& argument : program.arguments) {
        if (autostartUnsafeCharacter(argument) != 0) return std::nullopt;
        const auto word = desktopExecWord(argument);
        if (!word) return std::nullopt;
        if (!exec.empty()) exec += ' ';
        exec += *word;
    }
    // The Exec line built from quoted words is escaped once more as a desktop string; a control
    // character there or in the title aborts the entry.
    const auto execValue = desktopString(exec);
    const auto name = desktopString(program.title);
    if (!execValue || !name || !text::isValidUTF8(program.title)) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + *name + "\n"
           "Exec=" + *execValue + "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::vector<std::string> unitCommand(std::string_view text) {
    const auto values = groupValues(text, "Service", "ExecStart");
    // An empty ExecStart= clears the ones before it; the last one counts.
    if (values.empty() || values.back().empty()) return {};
    // Specifiers are removed before splitting, so a %% inside a quoted word also becomes %.
    std::string line = withoutPercentCodes(values.back());
    // Prefixes that change how systemd runs the program, not which program.
    size_t start = 0;
    while (start < line.size() && std::string_view("-@:+!").find(line[start]) != std::string_view::npos) ++start;
    std::vector<std::string> words = unitWords(std::string_view(line).substr(start));
    // Word 0, the program path, keeps its dollars as written; only the arguments have $$
    // collapsed, matching unitText, which doubles them only there.
    for (size_t i = 1; i < words.size(); ++i) words[i] = withSingleDollars(words[i]);
    return words;
}

std::vector<std::string> desktopEntryCommand(std::string_view text) {
    const auto values = groupValues(text, "Desktop Entry", "Exec");
    if (values.empty()) return {};
    std::vector<std::string> words;
    // Only the first Exec in the group is read, and its string escapes are undone before
    // splitting, the reverse of the order desktopEntryText writes them.
    for (const auto& word : execWords(desktopUnescaped(values.front()))) {
        // A field code on its own (%f, %U ...) stands for files the
        // session passes; at login there are none.
        if (word.size() == 2 && word[0] == '%' && word[1] != '%') continue;
        words.push_back(withoutPercentCodes(word));
    }
    size_t first = 0;
    // A leading env and its NAME=VALUE words are dropped, so "env A=1 /bin/x -v" reads as
    // {"/bin/x", "-v"}.
    if (!words.empty() && (words[0] == "env" || words[0] == "/usr/bin/env" || words[0] == "/bin/env")) {
        first = 1;
        while (first < words.size() && isEnvironmentAssignment(words[first])) ++first;
    }
    return {words.begin() + static_cast<std::ptrdiff_t>(first), words.end()};
}

std::optional<UnitExit> unitExit(std::string_view showOutput) {
    // siginfo's codes for how a child ended.
    constexpr int32_t exited = 1;
    constexpr int32_t killed = 2;
    constexpr int32_t dumped = 3;
    std::optional<int32_t> code;
    std::optional<int32_t> status;
    UnitExit exit;
    for (const auto line : text::nonEmptyLines(showOutput)) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = line.substr(0, equals);
        const auto value = text::trim(line.substr(equals + 1));
        if (key == "Result") exit.result = std::string(value);
        if (key == "ExecMainCode") code = text::parseInt32(value);
        if (key == "ExecMainStatus") status = text::parseInt32(value);
    }
    // A missing or unparsable line, or any code but 1, 2 or 3 (such as 0 before the program has
    // ended), gives nullopt.
    if (!code || !status || (*code != exited && *code != killed && *code != dumped)) return std::nullopt;
    // For codes 2 and 3 the number is the signal; for code 1 it is the exit status.
    exit.signalled = *code != exited;
    exit.number = *status;
    return exit;
}

}  // namespace quarn::login_entry
