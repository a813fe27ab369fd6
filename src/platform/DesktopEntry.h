// Desktop entry files (".desktop", the freedesktop.org format the desktops
// use for installed apps and for autostart): groups of Key=Value lines with
// localised values, read as the desktops read them (GLib's and KDE's
// readers), which is a little more than the format names: a byte-order
// mark, indented lines, keys with other characters, and groups or keys
// given twice (the last value counts). A file that breaks the format, or
// holds a text of an insane length, is refused as a whole rather than half
// read: these files come from packages, other programs and the user, and
// nothing read from them is ever run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class DesktopEntry {
public:
    // The group every desktop entry starts with; the typed reads look there
    // unless told otherwise.
    static constexpr std::string_view mainGroup = "Desktop Entry";
    // The largest file read; real entries, translations included, are a few KiB.
    static constexpr uint64_t maxFileBytes = 1024 * 1024;
    // The longest Name (in any language), Icon or TryExec, in bytes as
    // written: names in menus are a few words, icon names and paths far
    // below this. These are the texts readers keep for as long as they run.
    static constexpr std::size_t maxTextBytes = 1024;
    // The longest Exec line, in bytes as written: real command lines,
    // wrappers and their options included, stay well below 1 KiB.
    static constexpr std::size_t maxExecBytes = 4096;

    struct Line {
        std::string key;     // letters, digits and "-" by the format; any text without "=", brackets or controls
        std::string locale;  // the "[...]" after the key; empty for the unlocalised value
        std::string value;   // as written, escapes not decoded
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Group {
        std::string name;
        std::vector<Line> lines;  // in file order
        friend bool operator==(const Group&, const Group&) = default;
    };

    // The entry in `text`; absent when it breaks the format: not UTF-8 (a
    // byte-order mark before the first line is passed over), a line that is
    // neither blank, comment, group header nor Key=Value, a key before the
    // first group, a first group other than "Desktop Entry", a control
    // character in a value, a Name, Icon or TryExec longer than
    // maxTextBytes or an Exec longer than maxExecBytes. A group given again
    // goes on with its keys; a key (with its locale) given twice in a group
    // counts with its last value.
    // Files of the same syntax whose first group has another name (a
    // Flatpak's [Application] metadata) pass that name as `firstGroup`.
    static std::optional<DesktopEntry> parse(std::string_view text, std::string_view firstGroup = mainGroup);
    // The entry in a regular file of at most maxFileBytes (links followed);
    // absent for anything else.
    static std::optional<DesktopEntry> readFile(const std::filesystem::path& file,
                                                std::string_view firstGroup = mainGroup);

    const std::vector<Group>& groups() const { return groups_; }
    // The group of that name; null when there is none.
    const Group* group(std::string_view name) const;

    // Typed reads of an unlocalised key; absent when the key is missing or
    // its value is not of that type.
    // A string with its escapes (\s \n \t \r \\) decoded; an unknown escape makes it absent.
    std::optional<std::string> string(std::string_view key, std::string_view group = mainGroup) const;
    // "true" or "false", nothing else.
    std::optional<bool> boolean(std::string_view key, std::string_view group = mainGroup) const;
    // Values separated by ";" ("\;" is a ";" inside a value), empty values dropped.
    std::optional<std::vector<std::string>> list(std::string_view key, std::string_view group = mainGroup) const;
    // The value for a POSIX locale name ("zh_CN.UTF-8", "sr_RS@latin"):
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the
    // unlocalised value. The encoding part is ignored; an empty locale
    // gives the unlocalised value.
    std::optional<std::string> localeString(std::string_view key, std::string_view locale,
                                            std::string_view group = mainGroup) const;

    // Facts of the main group.
    // "Type" ("Application", "Link", "Directory"); empty when missing.
    std::string type() const;
    // Hidden=true: the entry counts as deleted.
    bool hidden() const;
    // NoDisplay=true: the app exists but is not shown in menus.
    bool noDisplay() const;
    // Whether the program TryExec names is installed (found as findProgram
    // finds it, with `searchPath` as $PATH); true when there is no TryExec.
    bool installed(std::string_view searchPath) const;
    // Whether a session whose desktops are `desktops` (XDG_CURRENT_DESKTOP)
    // shows the entry: one of them in OnlyShowIn when that key is present,
    // none of them in NotShowIn. With no desktop named, an entry limited by
    // OnlyShowIn is not shown.
    bool showsIn(const std::vector<std::string>& desktops) const;
    // The command line of "Exec" as arguments, quotes removed and field
    // codes (%f, %U, %i ...) dropped; the first is the program. Absent when
    // Exec is missing, empty or malformed.
    std::optional<std::vector<std::string>> exec() const;

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;

    // Edits of an entry's text that keep every other line as it stands.
    // The text with `key` of the main group set to `value` (written as
    // given): the unlocalised line of that key in effect (the last) is
    // replaced and earlier ones removed, otherwise one is added after the
    // group's last key. The text must parse.
    static std::string withKey(std::string_view text, std::string_view key, std::string_view value);
    // The text without the unlocalised lines of `key` in the main group.
    static std::string withoutKey(std::string_view text, std::string_view key);

private:
    const Line* find(std::string_view key, std::string_view locale, std::string_view group) const;
    std::vector<Group> groups_;
};

namespace desktop_entry {

// Splits an Exec value (its string escapes already decoded) into arguments
// by the format's quoting rules: arguments separated by spaces, a whole
// argument may be in double quotes (inside them \" \` \$ \\ stand for the
// character; an unescaped ` or $ there is malformed), reserved characters
// outside quotes make it malformed. Field codes are removed ("%%" is a
// "%"); an argument that was only field codes is dropped. Absent when
// malformed or when no argument is left.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);

// The executable file a program name stands for: an absolute path as it
// stands, a bare name looked up in the folders of `searchPath` (as $PATH).
// Absent when there is no such executable or the name is a relative path.
std::optional<std::filesystem::path> findProgram(std::string_view program, std::string_view searchPath);

// The same with the search path as a list of folders (Folders::programSearchPath),
// each taken whole.
std::optional<std::filesystem::path> findProgram(std::string_view program,
                                                 const std::vector<std::filesystem::path>& searchPath);

// The desktop file id of an entry at `relative` below an applications
// folder: the path with "/" turned into "-" ("kde/konsole.desktop" ->
// "kde-konsole.desktop"). Absent for names without the ".desktop" suffix.
std::optional<std::string> desktopFileID(const std::filesystem::path& relative);

// The desktop names of an XDG_CURRENT_DESKTOP value ("ubuntu:GNOME"), empty names dropped.
std::vector<std::string> splitDesktops(std::string_view value);

}  // namespace desktop_entry

}  // namespace quarn
