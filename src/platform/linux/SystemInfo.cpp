/*
 * Describes the running system. The operating system's name is the PRETTY_NAME of the first
 * os-release file under the given root that has a non-empty one, trying etc before usr/lib.
 * Without one, it is the kernel's name and release from uname. The architecture comes from uname
 * alone.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>

#include "platform/FileSystem.h"

namespace quarn::sysinfo {
namespace {

constexpr uint64_t maxOSReleaseBytes = 64 * 1024;
constexpr const char* osReleaseFiles[] = {"etc/os-release", "usr/lib/os-release"};
constexpr std::string_view prettyNameKey = "PRETTY_NAME=";

// A shell-style value: in double quotes a backslash keeps the next
// character, in single quotes everything stands as written.
std::string unquote(std::string_view value) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != '\'' && c == '\\' && i + 1 < value.size()) {
            // The backslash is dropped and the next character kept, so the double-quoted value
            // "a\"b" yields a"b. A backslash that ends the value has no next character and is kept
            // as written.
            out += value[++i];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> prettyName(std::string_view osRelease) {
    std::optional<std::string> found;
    while (!osRelease.empty()) {
        const size_t end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        // A last line without a line break still counts. The loop ends once the remaining text is
        // empty.
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, prettyNameKey.size()) != prettyNameKey) continue;
        found = unquote(line.substr(prettyNameKey.size()));  // a later assignment wins, as in the shell
    }
    // PRETTY_NAME="" counts as absent, so the caller goes on to the next file or to uname.
    if (!found || found->empty()) return std::nullopt;
    return found;
}

std::string operatingSystemText(const std::filesystem::path& root) {
    for (const char* file : osReleaseFiles) {
        const auto text = fs::readRegularFile(root / file, maxOSReleaseBytes);
        if (!text) continue;
        if (auto name = prettyName(*text)) return *name;
    }
    utsname names{};
    // Both the file lookup and uname failed, so a fixed name is the last resort.
    if (::uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.release;
}

std::string machineArchitecture() {
    utsname names{};
    // An empty string stands for an architecture uname could not report.
    if (::uname(&names) != 0) return {};
    return names.machine;
}

}  // namespace quarn::sysinfo
