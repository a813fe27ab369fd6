// Notes an earlier version kept, found where they are.
//
// The earliest versions stored a note's key, title and source with the log's
// escape alone (control_text::escaped), which writes a control and the same
// characters written out alike (`x\ny` for a line feed and for the backslash
// and "n"), and looked them up as they stood: the note they showed for a
// name was the one whose key is the name written out. Later versions store
// them in today's form (control_text::stored), where a backslash before an
// escape's letter is doubled (`C:\windows\\notepad.exe`). Nothing in a row
// tells which of them saved it (both can have saved on the same day), so
// rows are left as they are: a note is looked up under today's form of its
// key first, then under the earlier form, and saved again where it was
// found, so each keeps one row. The texts of a row found in today's form
// are read back from it; those of a row of the earlier form as they stand,
// written out, as those versions showed them.
//
// Only rows that were there before this version first opened the file can
// be of the earlier form: the file keeps the last of them (by row id), so a
// row saved since, in today's form, is never taken for another name's
// earlier one. A key that fits two names among the rows from before (a line
// feed's `x\ny` in today's form, the backslash and "n" written out in the
// earlier one) is found under both: nothing in the row tells which it was
// saved for. Saving a note for one of them never takes it from the other:
// the other keeps what it read, in a row of its own in today's form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {
class Database;
}

namespace quarn::earlier_notes {

enum class Form { today, earlier };

// Where a note may stand: its key as stored, and the form of the row's texts.
struct Place {
    std::string key;
    Form form = Form::today;
};

// The places a note on `key` may stand, in the order they are looked up:
// today's form, then the earlier form where that is another key.
std::vector<Place> placesOf(std::string_view key);

// The name that reads a row from before this version stored under
// `todayKey` in the earlier form, besides the name whose key it is in
// today's form: the key written out, where that is another name.
std::optional<std::string> writtenOutName(std::string_view todayKey);
// Whether a row from before this version stored under `earlierKey` is also
// the row of a name in today's form (`x\ny`, a line feed's).
bool alsoTodaysKey(std::string_view earlierKey);

// A text as a row of that form stores it.
std::string inForm(std::string_view text, Form form);
// The text a row of that form stores as `stored`.
std::string fromForm(std::string_view stored, Form form);

// The row id of the last note row that may be of the earlier form: noted in
// the file by the first opening of this version (none where a version
// already brought every note into today's form), read at every later one.
// When it cannot be noted (the file busy), the rows there now. Throws the
// DBError of a failed read.
int64_t lastEarlierRow(Database& db);

}  // namespace quarn::earlier_notes
