#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// The user's note on a process.
struct Note {
    std::string key;        // what it is about; the app writes "name:" + the process name ("pid:" + PID before)
    std::string title;      // the process name when the note was written
    std::string body;       // the note text
    std::string source;     // who wrote it; the app writes "manual"
    int64_t updatedAt = 0;  // Unix seconds of the last save (set by the store when saving)

    const std::string& id() const { return key; }
};

}  // namespace quarn
