// The layout of the history database and its upgrade to the current
// version. Both programs run the migration on every open, possibly at the
// same moment, so every step checks before it changes and may be repeated.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace quarn {

class Database;

namespace Schema {

inline constexpr int32_t version = 3;

// Creates the tables of a new file or brings an older one up to `version`,
// and creates any of the schema's indexes that the file lacks. A file of a
// newer version is refused (DBError open) and left as it is: this program
// does not know what its writes would break there. Throws the DBError of
// the first step that fails; the steps already done stay, and the next open
// resumes from there.
void migrate(Database& db);

// Throws DBError open when the file's schema version is newer than
// `version`. Only reads.
void refuseNewer(Database& db);

// Throws DBError open when a never-versioned file holds tables and none of
// them is one of the history's: another program's database, which this
// program must not write into. Only reads.
void refuseForeign(Database& db);

// The column names of a table (one of the schema's own tables).
std::set<std::string> columnNames(Database& db, const std::string& table);

}  // namespace Schema
}  // namespace quarn
