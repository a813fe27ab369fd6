// Notes an earlier version kept, brought once into the form the history
// keeps texts in today (control_text::stored).
//
// That version stored a note's key, title and source with the log's escape
// alone, which writes a control and the same characters written out alike
// (`x\ny` for a line feed and for the backslash and "n"), and looked them up
// as they stood: the note it showed for a name was the one whose key is the
// name written out. So each such text is read as it stands, the literal
// backslash, and stored again in today's form, where a backslash before an
// escape's letter is doubled; without this, `C:\windows\notepad.exe` or
// `tab\there` would not find their notes, and saving again would leave a
// second row beside the first.
#pragma once

namespace quarn {
class Database;
}

namespace quarn::earlier_notes {

// Does it once per file, in one transaction, and notes that it did. Rows
// saved on a day after the inventory's first day in today's form were saved
// in today's form already and are left as they are. Two rows that end up
// under one key keep the newer. Throws the DBError of a failed read or write
// (nothing is changed then).
void bringIntoTodaysForm(Database& db);

}  // namespace quarn::earlier_notes
