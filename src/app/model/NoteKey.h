// Where the note on a process is kept. A note belongs to the program it was
// written for, not to the PID it had: a PID is handed to another program
// once the process ends, and that program must not show the note. Notes are
// therefore kept under "name:" and the process name, the name the sheet
// promises to keep them by. Notes written under "pid:" and the PID are
// still read, but only for a process of the name they were written for (the
// note's title), so an older file keeps its notes without passing them on.
#pragma once

#include <optional>
#include <string>

#include "kit/model/EnrichedProcess.h"
#include "kit/model/Note.h"

namespace quarn::note_key {

// "name:" followed by the process name.
std::string of(const EnrichedProcess& process);
// "pid:" followed by the PID in decimal, as notes were kept before.
std::string legacy(const EnrichedProcess& process);
// Whether a note found under the legacy key was written for this process.
bool legacyNoteFits(const Note& note, const EnrichedProcess& process);

}  // namespace quarn::note_key
