#include "platform/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

bool isKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isLocaleCharacter(char c) {
    return isKeyCharacter(c) || c == '_' || c == '.' || c == '@';
}

// "Name" or "Name[zh_CN]": key characters, then an optional bracketed locale.
bool isValidKey(std::string_view key) {
    const size_t open = key.find('[');
    const std::string_view base = key.substr(0, open);
    if (base.empty() || !std::all_of(base.begin(), base.end(), isKeyCharacter)) return false;
    if (open == std::string_view::npos) return true;
    if (!key.ends_with(']')) return false;
    const std::string_view locale = key.substr(open + 1, key.size() - open - 2);
    return !locale.empty() && std::all_of(locale.begin(), locale.end(), isLocaleCharacter);
}

// Printable ASCII without the brackets.
bool isValidGroupName(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '[' && c != ']'; });
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The characters an Exec argument may hold only inside double quotes.
bool isReserved(char c) {
    switch (c) {
        case '\t': case '\n': case '\'': case '\\': case '>': case '<': case '~': case '|': case '&': case ';':
        case '$': case '*': case '?': case '#': case '(': case ')': case '`':
            return true;
        default:
            return false;
    }
}

bool isFieldCode(char c) {
    static constexpr std::string_view codes = "fFuUickdDnNvm";
    return codes.find(c) != std::string_view::npos;
}

// The locale keys to try, most specific first ("de_DE.UTF-8@euro" ->
// de_DE@euro, de_DE, de@euro, de).
std::vector<std::string> localeCandidates(std::string_view locale) {
    const size_t at = locale.find('@');
    const std::string_view modifier = at == std::string_view::npos ? std::string_view{} : locale.substr(at + 1);
    std::string_view rest = locale.substr(0, at);
    if (const size_t dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    const size_t underscore = rest.find('_');
    const std::string_view lang = rest.substr(0, underscore);
    const std::string_view country = underscore == std::string_view::npos ? std::string_view{} : rest.substr(underscore + 1);
    std::vector<std::string> candidates;
    if (lang.empty()) return candidates;
    const std::string withCountry = std::string(lang) + (country.empty() ? "" : "_" + std::string(country));
    if (!country.empty() && !modifier.empty()) candidates.push_back(withCountry + "@" + std::string(modifier));
    if (!country.empty()) candidates.push_back(withCountry);
    if (!modifier.empty()) candidates.push_back(std::string(lang) + "@" + std::string(modifier));
    candidates.emplace_back(lang);
    return candidates;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view bytes, std::string_view firstGroup) {
    // A NUL is valid UTF-8 but no text: whatever follows it, readers disagree on.
    if (!text::isValidUTF8(bytes) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
    DesktopEntry entry;
    std::unordered_set<std::string> groupNames;
    std::unordered_set<std::string> keysOfGroup;
    size_t position = 0;
    while (position <= bytes.size()) {
        const size_t end = std::min(bytes.find('\n', position), bytes.size());
        std::string_view line = bytes.substr(position, end - position);
        position = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (isBlankLine(line) || line.starts_with('#')) continue;
        if (line.starts_with('[')) {
            while (line.ends_with(' ') || line.ends_with('\t')) line.remove_suffix(1);
            if (!line.ends_with(']')) return std::nullopt;
            const std::string name(line.substr(1, line.size() - 2));
            if (!isValidGroupName(name) || !groupNames.insert(name).second) return std::nullopt;
            // Only comments may come before the main group.
            if (entry.groups_.empty() && name != firstGroup) return std::nullopt;
            entry.groups_.push_back(Group{name, {}});
            keysOfGroup.clear();
            continue;
        }
        if (entry.groups_.empty()) return std::nullopt;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string key(text::trim(line.substr(0, equals)));
        if (!isValidKey(key) || !keysOfGroup.insert(key).second) return std::nullopt;
        std::string_view value = line.substr(equals + 1);
        while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
        entry.groups_.back().entries.emplace_back(key, std::string(value));
    }
    if (entry.groups_.empty()) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::readFile(const std::filesystem::path& file, std::string_view firstGroup) {
    const auto bytes = fs::readRegularFile(file, maxFileBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes, firstGroup);
}

bool DesktopEntry::hasGroup(std::string_view name) const { return group(name) != nullptr; }

const DesktopEntry::Group* DesktopEntry::group(std::string_view name) const {
    for (const auto& candidate : groups_) {
        if (candidate.name == name) return &candidate;
    }
    return nullptr;
}

std::optional<std::string_view> DesktopEntry::raw(std::string_view groupName, std::string_view key) const {
    const Group* found = group(groupName);
    if (!found) return std::nullopt;
    for (const auto& [name, value] : found->entries) {
        if (name == key) return std::string_view(value);
    }
    return std::nullopt;
}

std::optional<std::string> DesktopEntry::string(std::string_view groupName, std::string_view key) const {
    const auto value = raw(groupName, key);
    if (!value) return std::nullopt;
    return desktop_entry::unescape(*value);
}

std::optional<std::string> DesktopEntry::localeString(std::string_view groupName, std::string_view key,
                                                      std::string_view locale) const {
    for (const auto& candidate : localeCandidates(locale)) {
        if (auto value = string(groupName, std::string(key) + "[" + candidate + "]")) return value;
    }
    return string(groupName, key);
}

std::optional<bool> DesktopEntry::boolean(std::string_view groupName, std::string_view key) const {
    const auto value = raw(groupName, key);
    if (!value) return std::nullopt;
    if (*value == "true") return true;
    if (*value == "false") return false;
    return std::nullopt;
}

std::vector<std::string> DesktopEntry::strings(std::string_view groupName, std::string_view key) const {
    std::vector<std::string> items;
    const auto value = raw(groupName, key);
    if (!value) return items;
    std::string item;
    for (size_t i = 0; i < value->size(); ++i) {
        const char c = (*value)[i];
        if (c == '\\' && i + 1 < value->size() && (*value)[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (c == ';') {
            if (!item.empty()) items.push_back(desktop_entry::unescape(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) items.push_back(desktop_entry::unescape(item));
    return items;
}

bool DesktopEntry::shownIn(const std::vector<std::string>& desktops) const {
    const auto names = [&](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& item) {
            return std::find(desktops.begin(), desktops.end(), item) != desktops.end();
        });
    };
    const auto only = onlyShowIn();
    if (!only.empty() && !names(only)) return false;
    return !names(notShowIn());
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments() const {
    const auto value = exec();
    if (!value) return std::nullopt;
    return desktop_entry::splitExec(*value);
}

namespace desktop_entry {

std::string unescape(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case 's': result += ' '; break;
            case 'n': result += '\n'; break;
            case 't': result += '\t'; break;
            case 'r': result += '\r'; break;
            case '\\': result += '\\'; break;
            default:
                result += '\\';
                result += value[i + 1];
                break;
        }
        ++i;
    }
    return result;
}

std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool started = false;       // an argument is under way (it may still be empty: "")
    bool onlyFieldCodes = true;  // the argument so far is made of field codes alone
    const auto finish = [&] {
        if (started && !(onlyFieldCodes && current.empty())) arguments.push_back(current);
        current.clear();
        started = false;
        onlyFieldCodes = true;
    };
    size_t i = 0;
    while (i < exec.size()) {
        const char c = exec[i];
        if (c == ' ') {
            finish();
            ++i;
            continue;
        }
        if (c == '"') {
            started = true;
            onlyFieldCodes = false;
            ++i;
            while (true) {
                if (i >= exec.size()) return std::nullopt;  // unterminated quote
                const char q = exec[i];
                if (q == '"') break;
                if (q == '\\') {
                    if (i + 1 >= exec.size()) return std::nullopt;
                    const char escaped = exec[i + 1];
                    if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') return std::nullopt;
                    current += escaped;
                    i += 2;
                    continue;
                }
                // Unescaped ` and $ must not appear inside quotes either.
                if (q == '`' || q == '$') return std::nullopt;
                current += q;
                ++i;
            }
            ++i;  // the closing quote
            continue;
        }
        if (c == '%') {
            if (i + 1 >= exec.size()) return std::nullopt;
            const char code = exec[i + 1];
            started = true;
            if (code == '%') {
                current += '%';
                onlyFieldCodes = false;
            } else if (!isFieldCode(code)) {
                return std::nullopt;
            }
            i += 2;
            continue;
        }
        if (isReserved(c)) return std::nullopt;
        started = true;
        onlyFieldCodes = false;
        current += c;
        ++i;
    }
    finish();
    return arguments;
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

std::vector<std::string> currentDesktops() {
    std::vector<std::string> desktops;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (value == nullptr) return desktops;
    for (const auto piece : text::split(value, ':')) {
        if (!piece.empty()) desktops.emplace_back(piece);
    }
    return desktops;
}

std::optional<std::filesystem::path> findProgram(std::string_view program,
                                                 const std::vector<std::filesystem::path>& searchPath) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        if (!program.starts_with('/')) return std::nullopt;
        const std::filesystem::path path(program);
        if (!fs::isExecutableFile(path)) return std::nullopt;
        return path;
    }
    for (const auto& folder : searchPath) {
        if (folder.empty() || !folder.is_absolute()) continue;
        const auto candidate = folder / std::string(program);
        if (fs::isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace desktop_entry

}  // namespace quarn
