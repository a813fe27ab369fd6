// The two login entries' file formats: a systemd user unit and an XDG
// autostart desktop entry, written from a LoginProgram and read back to the
// command they start. Each quoting rule lives here once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LoginSession.h"

namespace quarn::login_entry {

// "<label>.service" and "<label>.desktop".
std::string unitFileName(std::string_view label);
std::string desktopFileName(std::string_view label);

// One word of a unit's command line, quoted so that systemd gives it back
// unchanged: double quotes, C escapes for '\', '"' and control characters,
// "%%" for '%' (specifiers) and "$$" for '$' (variables). Absent for text
// that is not UTF-8.
std::optional<std::string> unitCommandWord(std::string_view word);
// Whether systemd runs a unit's program from this path: an absolute,
// normalised path ("//", "." and ".." components refused) without a
// quote, a backslash or a control character, which systemd refuses in an
// executable's name however they are escaped.
bool unitCanStartProgram(std::string_view path);
// One word of a desktop entry's Exec key, quoted when it holds anything
// but letters, digits and "/._-+=,:@" (backslash before '"', '`', '$' and
// '\' inside the quotes) with '%' doubled. The general string escapes of
// the file ("\\", "\n", "\t", "\r") are applied on top when the line is
// written. Absent for text that is not UTF-8.
std::optional<std::string> desktopExecWord(std::string_view word);
// The first character of `word` that the readers of autostart entries take
// in different ways in an Exec value, or 0 when there is none: '\\', '$'
// and '`' need a backslash there, which GLib and KDE drop, while systemd's
// XDG autostart generator copies it into the unit it makes, where systemd
// keeps it or reads it as an escape of its own (a folder "back\slash"
// becomes "back lash"). An entry holding such a word would start another
// program at a login under systemd.
char autostartUnsafeCharacter(std::string_view word);

// The whole file. Absent when the program cannot be written in the format:
// a word that is not UTF-8, a control character where the format allows
// none, a program path systemd does not start (unitCanStartProgram), an
// environment name that is not a shell name, or no program; for a desktop
// entry also a word with an autostartUnsafeCharacter.
std::optional<std::string> unitText(const LoginProgram& program);
std::optional<std::string> desktopEntryText(const LoginProgram& program);

// The command a file starts: the words of the [Service] group's last
// ExecStart (systemd expands no variables in the program's own path), or
// of the [Desktop Entry] group's Exec without a leading
// "env NAME=VALUE ...". Empty when there is none or it does not read.
std::vector<std::string> unitCommand(std::string_view text);
std::vector<std::string> desktopEntryCommand(std::string_view text);

// How a unit's program last ended, from `systemctl show` of Result,
// ExecMainCode and ExecMainStatus: exited (code 1) or killed (2, 3 with a
// core dump). Absent while it has not ended (code 0) or when the lines do
// not read.
std::optional<UnitExit> unitExit(std::string_view showOutput);

}  // namespace quarn::login_entry
