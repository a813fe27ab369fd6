// Desktop entries (the ".desktop" files of XDG application and autostart
// folders), read strictly. They are outside input: any program may drop one
// into a folder the user's desktop reads, so a file that breaks the format
// (bad UTF-8, a line outside a group, a repeated group or key, a key with
// characters keys may not have, a first group other than [Desktop Entry])
// is refused whole rather than half-read. Nothing here ever runs an entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

class DesktopEntry {
public:
    // One [group] with its keys in file order. Keys keep their locale
    // suffix ("Name[zh_CN]"); values are kept as written (escapes intact).
    struct Group {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    static constexpr std::string_view mainGroup = "Desktop Entry";
    // Larger files are no desktop entries anyone wrote by hand or tool.
    static constexpr uint64_t maxFileBytes = 1024 * 1024;

    // Parses the bytes of a desktop entry; absent when they break the format.
    // Files of the same syntax whose first group has another name (a
    // Flatpak's [Application] metadata) pass that name as `firstGroup`.
    static std::optional<DesktopEntry> parse(std::string_view bytes, std::string_view firstGroup = mainGroup);
    // Reads and parses a regular file of at most maxFileBytes; absent for
    // anything else (missing, folder, FIFO, too large, malformed).
    static std::optional<DesktopEntry> readFile(const std::filesystem::path& file,
                                                std::string_view firstGroup = mainGroup);

    const std::vector<Group>& groups() const { return groups_; }
    bool hasGroup(std::string_view group) const;

    // The raw text of `key` in `group` (escapes intact); absent when missing.
    std::optional<std::string_view> raw(std::string_view group, std::string_view key) const;
    // A string value with its escapes (\s \n \t \r \\) applied.
    std::optional<std::string> string(std::string_view group, std::string_view key) const;
    // A localised value for `locale` ("zh_CN", "de_DE.UTF-8@euro", or empty
    // for none): key[lang_COUNTRY@MODIFIER], key[lang_COUNTRY],
    // key[lang@MODIFIER], key[lang], then the plain key.
    std::optional<std::string> localeString(std::string_view group, std::string_view key,
                                            std::string_view locale) const;
    // "true" or "false"; absent when missing or anything else.
    std::optional<bool> boolean(std::string_view group, std::string_view key) const;
    // A ";"-separated list ("\;" is a ";" inside an item); empty items dropped.
    std::vector<std::string> strings(std::string_view group, std::string_view key) const;

    // The keys of the [Desktop Entry] group that decide what an entry is.
    std::optional<std::string> type() const { return string(mainGroup, "Type"); }
    std::optional<std::string> name(std::string_view locale = {}) const { return localeString(mainGroup, "Name", locale); }
    std::optional<std::string> exec() const { return string(mainGroup, "Exec"); }
    std::optional<std::string> tryExec() const { return string(mainGroup, "TryExec"); }
    std::optional<std::string> icon() const { return string(mainGroup, "Icon"); }
    // Hidden=true: the entry counts as deleted, and masks entries of the
    // same id in folders of lower precedence.
    bool hidden() const { return boolean(mainGroup, "Hidden").value_or(false); }
    // NoDisplay=true: the program exists but is not meant to be shown.
    bool noDisplay() const { return boolean(mainGroup, "NoDisplay").value_or(false); }
    std::vector<std::string> onlyShowIn() const { return strings(mainGroup, "OnlyShowIn"); }
    std::vector<std::string> notShowIn() const { return strings(mainGroup, "NotShowIn"); }
    // Whether a desktop that calls itself by any of `desktops` (the items of
    // $XDG_CURRENT_DESKTOP) shows the entry: OnlyShowIn must name one of
    // them when it is given, NotShowIn must name none.
    bool shownIn(const std::vector<std::string>& desktops) const;
    // The program and arguments of Exec with field codes removed; absent
    // when Exec is missing or breaks the quoting rules.
    std::optional<std::vector<std::string>> execArguments() const;

private:
    const Group* group(std::string_view name) const;

    std::vector<Group> groups_;
};

namespace desktop_entry {

// Applies the escapes of a string value: \s \n \t \r \\. Other backslash
// pairs are kept as written (Exec's quoting reads them next).
std::string unescape(std::string_view value);

// Splits an unescaped Exec value into arguments: blanks separate them,
// double quotes group them (inside, a backslash escapes only " ` $ and \),
// and the characters the format reserves must be quoted. Field codes (%f
// %F %u %U %i %c %k and the old %d %D %n %N %v %m) are removed, an
// argument that was only a field code with them; %% is a "%". Absent on an
// unterminated quote, a stray reserved character or an unknown field code.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);

// The desktop file id of an entry at `relative` below an applications
// folder: the path with "/" turned into "-" ("kde/konsole.desktop" ->
// "kde-konsole.desktop"). Absent for names without the ".desktop" suffix.
std::optional<std::string> desktopFileID(const std::filesystem::path& relative);

// The entries of the current desktop's names, from $XDG_CURRENT_DESKTOP
// (colon-separated); empty when unset.
std::vector<std::string> currentDesktops();

// Where `program` runs from: itself when it holds a "/" (only absolute
// paths count), else the first executable file of that name in `searchPath`.
// Absent when there is none.
std::optional<std::filesystem::path> findProgram(std::string_view program,
                                                 const std::vector<std::filesystem::path>& searchPath);

}  // namespace desktop_entry

}  // namespace quarn
