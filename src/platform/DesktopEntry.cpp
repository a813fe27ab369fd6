#include "platform/DesktopEntry.h"

#include <algorithm>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

// One line of an entry's text, classified.
struct ParsedLine {
    enum class Kind { blank, comment, group, entry, invalid };
    Kind kind = Kind::invalid;
    std::string_view name{};    // group name, or key
    std::string_view locale{};  // entry only
    std::string_view value{};   // entry only
    std::string_view keyWithLocale{};  // entry only: both as written ("Name", "Name[de]")
};

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Spaces around "=" are not part of the key or the value.
bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The characters of a key's locale ("sr_RS@latin").
bool isLocaleCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '@';
}

// A key as the desktops read it: the format names letters, digits and "-",
// but GLib and KDE take any text without "=", brackets or control
// characters that neither starts nor ends with a blank ("X_Vendor_Key").
bool isKey(std::string_view key) {
    if (key.empty() || isSpace(key.front()) || isSpace(key.back())) return false;
    return std::none_of(key.begin(), key.end(), [](char c) { return c == '[' || c == ']' || c == '=' || isControl(c); });
}

ParsedLine classify(std::string_view line) {
    using Kind = ParsedLine::Kind;
    // Files written on other systems end their lines with "\r\n".
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The desktops read an indented line as if it were not.
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    if (line.empty()) return {Kind::blank};
    if (line.front() == '#') return {Kind::comment};
    if (line.front() == '[') {
        // Blanks after the closing bracket are passed over, as the desktops do.
        while (isSpace(line.back())) line.remove_suffix(1);
        if (line.size() < 3 || line.back() != ']') return {Kind::invalid};
        const std::string_view name = line.substr(1, line.size() - 2);
        const bool valid = std::none_of(name.begin(), name.end(), [](char c) {
            return c == '[' || c == ']' || isControl(c) || static_cast<unsigned char>(c) >= 0x80;
        });
        return valid ? ParsedLine{Kind::group, name} : ParsedLine{Kind::invalid};
    }
    std::size_t at = line.find_first_of("=[");
    if (at == std::string_view::npos) return {Kind::invalid};
    std::string_view key = line.substr(0, at);
    // Blanks before "=" belong to neither side; before "[" they are no part of any key.
    if (line[at] == '=') {
        while (!key.empty() && isSpace(key.back())) key.remove_suffix(1);
    }
    if (!isKey(key)) return {Kind::invalid};
    ParsedLine parsed{Kind::entry, key};
    parsed.keyWithLocale = key;
    if (line[at] == '[') {
        const auto close = line.find(']', at);
        if (close == std::string_view::npos || close == at + 1) return {Kind::invalid};
        parsed.locale = line.substr(at + 1, close - at - 1);
        if (!std::all_of(parsed.locale.begin(), parsed.locale.end(), isLocaleCharacter)) return {Kind::invalid};
        parsed.keyWithLocale = line.substr(0, close + 1);
        at = close + 1;
        while (at < line.size() && isSpace(line[at])) ++at;
        if (at == line.size() || line[at] != '=') return {Kind::invalid};
    }
    ++at;
    while (at < line.size() && isSpace(line[at])) ++at;
    parsed.value = line.substr(at);
    // Tabs inside a value are written as "\t"; no raw control character belongs there.
    if (std::any_of(parsed.value.begin(), parsed.value.end(), isControl)) return {Kind::invalid};
    return parsed;
}

// A UTF-8 byte-order mark some editors put before the first line.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Whether a line's value has a sane length for its key: the texts readers
// keep (names in every language, icons, programs) and the command line.
bool withinLength(const ParsedLine& line) {
    if (line.name == "Exec") return line.value.size() <= DesktopEntry::maxExecBytes;
    if (line.name == "Name" || line.name == "Icon" || line.name == "TryExec") {
        return line.value.size() <= DesktopEntry::maxTextBytes;
    }
    return true;
}

// The lines of a text, each with its line break (the last may have none).
std::vector<std::string_view> linesWithBreaks(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

std::string_view withoutBreak(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    return line;
}

// Decodes the escapes of a string value; absent on an unknown escape.
std::optional<std::string> unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

// The locale names to try for a POSIX locale, most specific first.
std::vector<std::string> localeCandidates(std::string_view locale) {
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);  // "@latin"
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string_view lang = locale;
    std::string_view country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        lang = locale.substr(0, underscore);
        country = locale.substr(underscore);  // "_CN"
    }
    std::vector<std::string> candidates;
    if (lang.empty()) return candidates;
    const auto add = [&candidates](std::string name) {
        if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) candidates.push_back(name);
    };
    if (!country.empty() && !modifier.empty()) add(std::string(lang) + std::string(country) + std::string(modifier));
    if (!country.empty()) add(std::string(lang) + std::string(country));
    if (!modifier.empty()) add(std::string(lang) + std::string(modifier));
    add(std::string(lang));
    return candidates;
}

// Characters that have a meaning to a shell and must be quoted in Exec.
bool isReservedInExec(char c) {
    constexpr std::string_view reserved = "\t\n\"'\\><~|&;$*?#()`";
    return reserved.find(c) != std::string_view::npos;
}

// Field codes: expanded by a launcher to files, URLs, the icon, the name
// or the entry's location (or deprecated), so not part of the command.
bool isFieldCode(char c) {
    constexpr std::string_view codes = "fFuUickdDnNvm";
    return codes.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text, std::string_view firstGroup) {
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    if (!text::isValidUTF8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
    DesktopEntry entry;
    // Per group, where each key (with its locale) stands in its lines.
    std::vector<std::unordered_map<std::string_view, std::size_t>> keys;
    std::unordered_map<std::string_view, std::size_t> groups;  // name -> index
    std::size_t current = 0;
    for (std::string_view line : linesWithBreaks(text)) {
        const ParsedLine parsed = classify(withoutBreak(line));
        switch (parsed.kind) {
            case ParsedLine::Kind::blank:
            case ParsedLine::Kind::comment: break;
            case ParsedLine::Kind::invalid: return std::nullopt;
            case ParsedLine::Kind::group: {
                if (entry.groups_.empty() && parsed.name != firstGroup) return std::nullopt;
                // A group given again goes on where it left off, as the desktops read it.
                const auto [at, added] = groups.emplace(parsed.name, entry.groups_.size());
                current = at->second;
                if (added) {
                    entry.groups_.push_back({std::string(parsed.name), {}});
                    keys.emplace_back();
                }
                break;
            }
            case ParsedLine::Kind::entry: {
                if (entry.groups_.empty()) return std::nullopt;
                if (!withinLength(parsed)) return std::nullopt;
                auto& lines = entry.groups_[current].lines;
                const auto [at, added] = keys[current].emplace(parsed.keyWithLocale, lines.size());
                if (!added) {
                    // A key given twice counts with its last value.
                    lines[at->second].value = std::string(parsed.value);
                    break;
                }
                lines.push_back({std::string(parsed.name), std::string(parsed.locale), std::string(parsed.value)});
                break;
            }
        }
    }
    if (entry.groups_.empty()) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::readFile(const std::filesystem::path& file, std::string_view firstGroup) {
    const auto text = fs::readRegularFile(file, maxFileBytes);
    if (!text) return std::nullopt;
    return parse(*text, firstGroup);
}

const DesktopEntry::Group* DesktopEntry::group(std::string_view name) const {
    for (const auto& candidate : groups_) {
        if (candidate.name == name) return &candidate;
    }
    return nullptr;
}

const DesktopEntry::Line* DesktopEntry::find(std::string_view key, std::string_view locale,
                                             std::string_view groupName) const {
    const Group* found = group(groupName);
    if (found == nullptr) return nullptr;
    for (const auto& line : found->lines) {
        if (line.key == key && line.locale == locale) return &line;
    }
    return nullptr;
}

std::optional<std::string> DesktopEntry::string(std::string_view key, std::string_view groupName) const {
    const Line* line = find(key, {}, groupName);
    if (line == nullptr) return std::nullopt;
    return unescape(line->value);
}

std::optional<bool> DesktopEntry::boolean(std::string_view key, std::string_view groupName) const {
    const Line* line = find(key, {}, groupName);
    if (line == nullptr) return std::nullopt;
    if (line->value == "true") return true;
    if (line->value == "false") return false;
    return std::nullopt;
}

std::optional<std::vector<std::string>> DesktopEntry::list(std::string_view key, std::string_view groupName) const {
    const Line* line = find(key, {}, groupName);
    if (line == nullptr) return std::nullopt;
    std::vector<std::string> values;
    std::string current;
    const std::string_view raw = line->value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == ';') {
            if (!current.empty()) values.push_back(std::move(current));
            current.clear();
        } else if (raw[i] == '\\' && i + 1 < raw.size()) {
            // An escape stays whole: "\;" is a ";" inside a value, "\\;" a backslash before a separator.
            if (raw[i + 1] == ';') {
                current += ';';
            } else {
                current += raw.substr(i, 2);
            }
            ++i;
        } else {
            current += raw[i];
        }
    }
    if (!current.empty()) values.push_back(std::move(current));
    std::vector<std::string> decoded;
    for (const auto& value : values) {
        auto text = unescape(value);
        if (!text) return std::nullopt;
        if (!text->empty()) decoded.push_back(std::move(*text));
    }
    return decoded;
}

std::optional<std::string> DesktopEntry::localeString(std::string_view key, std::string_view locale,
                                                      std::string_view groupName) const {
    for (const auto& candidate : localeCandidates(locale)) {
        if (const Line* line = find(key, candidate, groupName)) {
            if (auto value = unescape(line->value)) return value;
        }
    }
    return string(key, groupName);
}

std::string DesktopEntry::type() const { return string("Type").value_or(""); }

bool DesktopEntry::hidden() const { return boolean("Hidden").value_or(false); }

bool DesktopEntry::noDisplay() const { return boolean("NoDisplay").value_or(false); }

bool DesktopEntry::installed(std::string_view searchPath) const {
    const auto tryExec = string("TryExec");
    return !tryExec || desktop_entry::findProgram(*tryExec, searchPath).has_value();
}

bool DesktopEntry::showsIn(const std::vector<std::string>& desktops) const {
    const auto named = [&desktops](const std::vector<std::string>& names) {
        return std::any_of(desktops.begin(), desktops.end(), [&names](const std::string& desktop) {
            return std::find(names.begin(), names.end(), desktop) != names.end();
        });
    };
    if (const auto only = list("OnlyShowIn"); only && !named(*only)) return false;
    if (const auto never = list("NotShowIn"); never && named(*never)) return false;
    return true;
}

std::optional<std::vector<std::string>> DesktopEntry::exec() const {
    const auto command = string("Exec");
    if (!command) return std::nullopt;
    return desktop_entry::splitExec(*command);
}

std::string DesktopEntry::withKey(std::string_view text, std::string_view key, std::string_view value) {
    // A byte-order mark stays where it is, before the first line.
    const std::string_view mark = text.starts_with(byteOrderMark) ? byteOrderMark : std::string_view();
    const auto lines = linesWithBreaks(text.substr(mark.size()));
    std::vector<std::size_t> existing;      // the unlocalised lines of the key in the main group
    std::optional<std::size_t> insertAfter;  // else after the main group's last key, or its header
    bool inMain = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = classify(withoutBreak(lines[i]));
        if (parsed.kind == ParsedLine::Kind::group) {
            inMain = parsed.name == mainGroup;
            if (inMain) insertAfter = i;
        } else if (inMain && parsed.kind == ParsedLine::Kind::entry) {
            insertAfter = i;
            if (parsed.name == key && parsed.locale.empty()) existing.push_back(i);
        }
    }
    const std::string line = std::string(key) + "=" + std::string(value);
    std::string out(mark);
    out.reserve(text.size() + line.size() + 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!existing.empty() && i == existing.back()) {
            // The line in effect (a key given twice counts with its last
            // value) is replaced, keeping the file's own line ending.
            const std::string_view ending = lines[i].substr(withoutBreak(lines[i]).size());
            out += line;
            if (withoutBreak(lines[i]).ends_with('\r')) out += '\r';
            out += ending;
            continue;
        }
        // Earlier lines of the key go, so every reader sees the one value.
        if (std::binary_search(existing.begin(), existing.end(), i)) continue;
        out += lines[i];
        if (!existing.empty() || !insertAfter || i != *insertAfter) continue;
        if (!lines[i].ends_with('\n')) out += '\n';
        out += line + "\n";
    }
    return out;
}

std::string DesktopEntry::withoutKey(std::string_view text, std::string_view key) {
    const std::string_view mark = text.starts_with(byteOrderMark) ? byteOrderMark : std::string_view();
    std::string out(mark);
    out.reserve(text.size());
    bool inMain = false;
    for (std::string_view line : linesWithBreaks(text.substr(mark.size()))) {
        const ParsedLine parsed = classify(withoutBreak(line));
        if (parsed.kind == ParsedLine::Kind::group) inMain = parsed.name == mainGroup;
        if (inMain && parsed.kind == ParsedLine::Kind::entry && parsed.name == key && parsed.locale.empty()) continue;
        out += line;
    }
    return out;
}

namespace desktop_entry {

std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        bool onlyCodes = true;  // nothing but field codes so far
        if (exec[i] == '"') {
            // A quoted argument runs to the next unescaped quote and ends there.
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == exec.size()) return std::nullopt;
                    const char next = exec[i++];
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    argument += next;
                } else if (c == '`' || c == '$') {
                    // A shell would expand these even inside double quotes, so the
                    // format has them escaped there too.
                    return std::nullopt;
                } else if (c == '%') {
                    // Field codes do not belong inside quotes; a literal "%" is "%%".
                    if (i == exec.size() || exec[i] != '%') return std::nullopt;
                    argument += '%';
                    ++i;
                } else {
                    argument += c;
                }
                onlyCodes = false;
            }
            if (!closed || (i < exec.size() && exec[i] != ' ')) return std::nullopt;
            arguments.push_back(std::move(argument));
            continue;
        }
        while (i < exec.size() && exec[i] != ' ') {
            const char c = exec[i++];
            if (isReservedInExec(c)) return std::nullopt;
            if (c != '%') {
                argument += c;
                onlyCodes = false;
                continue;
            }
            if (i == exec.size()) return std::nullopt;
            const char code = exec[i++];
            if (code == '%') {
                argument += '%';
                onlyCodes = false;
            } else if (!isFieldCode(code)) {
                return std::nullopt;
            }
        }
        if (!(onlyCodes && argument.empty())) arguments.push_back(std::move(argument));
    }
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

std::optional<std::filesystem::path> findProgram(std::string_view program, std::string_view searchPath) {
    std::vector<std::filesystem::path> folders;
    for (std::string_view folder : text::split(searchPath, ':')) folders.emplace_back(folder);
    return findProgram(program, folders);
}

std::optional<std::filesystem::path> findProgram(std::string_view program,
                                                 const std::vector<std::filesystem::path>& searchPath) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        if (!program.starts_with('/')) return std::nullopt;
        const std::filesystem::path path(program);
        if (fs::isExecutableFile(path)) return path;
        return std::nullopt;
    }
    // Each folder is taken whole: a name with ":" in it is one folder, not two.
    for (const auto& folder : searchPath) {
        // Empty and relative entries would search the working folder.
        if (!folder.is_absolute()) continue;
        std::filesystem::path candidate = folder / std::filesystem::path(program);
        if (fs::isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> desktopFileID(const std::filesystem::path& relative) {
    std::string id;
    for (const auto& part : relative) {
        const std::string piece = part.string();
        if (piece.empty() || piece == "/" || piece == "." || piece == "..") return std::nullopt;
        if (!id.empty()) id += '-';
        id += piece;
    }
    if (!id.ends_with(".desktop") || id.size() == std::string_view(".desktop").size()) return std::nullopt;
    return id;
}

std::vector<std::string> splitDesktops(std::string_view value) {
    std::vector<std::string> names;
    for (std::string_view name : text::split(value, ':')) {
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

}  // namespace desktop_entry

}  // namespace quarn
