// Why the history database could not be opened: the file and what went
// wrong with it, as the store said it.
#pragma once

#include <string>

namespace quarn {

struct HistoryOpenFailure {
    std::string path;    // the database file; empty when the failure named none
    std::string reason;  // "file is not a database", "its schema version 9 is newer than ..."

    friend bool operator==(const HistoryOpenFailure&, const HistoryOpenFailure&) = default;
};

}  // namespace quarn
