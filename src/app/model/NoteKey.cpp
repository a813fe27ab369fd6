/*
 * Builds a process's note key from its name ("name:bash") and its old key from its PID ("pid:42"),
 * and accepts an old-key note only if its title equals the process name.
 */
#include "app/model/NoteKey.h"

namespace quarn::note_key {

std::string of(const EnrichedProcess& process) { return "name:" + process.name(); }

std::string legacy(const EnrichedProcess& process) { return "pid:" + std::to_string(process.pid()); }

bool legacyNoteFits(const Note& note, const EnrichedProcess& process) { return note.title == process.name(); }

}  // namespace quarn::note_key
