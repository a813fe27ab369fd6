// Text from outside (a process name, a desktop entry's Name, a package's
// version, a path) as it may be written down: in a log line or in the
// history. Control characters and the characters that reorder or break the
// text around them become visible escapes, so a value can never start a
// line of its own, clear a terminal or turn a row around on screen.
#pragma once

#include <string>
#include <string_view>

namespace quarn::control_text {

// The text with every C0 control and DEL ("\n", "\r", "\t", else "\x1b"),
// C1 control (U+0080 to U+009F), line or paragraph separator (U+2028,
// U+2029) and bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) written as an escape ("\u0085", "\u202e").
// Everything else, markup and malformed UTF-8 included, is kept as it is, so
// escaping an escaped text changes nothing.
std::string escaped(std::string_view text);

// True when escaped(text) is text itself.
bool isPlain(std::string_view text);

// The form in which the history keeps a text from outside: the escapes of
// escaped(), and a backslash doubled wherever it would otherwise read as
// one of them (a backslash before "n", "r", "t", another backslash, an
// escaped control or the hex digits of one), so two different texts never
// share a stored form: a line feed is kept as the two characters "\n", the
// two characters "\n" as the three "\\n". A backslash anywhere else stays
// single, so a text that escaped() leaves readable is kept as escaped()
// writes it.
std::string stored(std::string_view text);

// The text whose stored form is `form`: fromStored(stored(text)) is text.
// A backslash that starts none of those escapes is read as itself.
std::string fromStored(std::string_view form);

}  // namespace quarn::control_text
