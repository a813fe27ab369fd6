// The frames a connection writes to its write-ahead log, noted as they are
// written: each frame's header and a digest of the page it holds. The
// collector's overwrite check takes its own commits from here instead of
// reading them back from the log.
//
// A note only stands for a frame while the log holds the very header it
// was written with: the header carries the log's salt and a running
// checksum of everything written before it, so a frame that another
// program wrote in the same place later (after a rollback, or in a log
// started over) is told apart and read from the log as any other.
//
// The notes are kept by a VFS of their own, over the default one: a
// connection opened through vfsName() has its files passed through to the
// default VFS, and its log's writes noted on the way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3_file;

namespace quarn::written_frames {

// Bytes of a frame's header in the log.
constexpr int headerBytes = 24;

struct Note {
    std::array<char, headerBytes> header{};  // as written
    uint64_t digest = 0;                     // pageDigest of the page's bytes
};

// The name of the VFS that keeps the notes, registered on first use.
const char* vfsName();

// The notes of frames (from, to] of `log`, the log file of a connection
// opened through vfsName(), in frame order (absent where a frame has none);
// the notes of every frame up to `to` are let go. Nothing for a file of
// another VFS.
std::vector<std::optional<Note>> take(sqlite3_file* log, uint32_t from, uint32_t to);
// The note of one frame of `log`, kept; absent where there is none.
std::optional<Note> find(sqlite3_file* log, uint32_t frame);

}  // namespace quarn::written_frames
