// Whether the history database still holds what was written to it, for the
// collector, the file's one writer.
//
// In write-ahead-log mode a commit goes to the log, and the file itself
// changes only when the log is folded into it: by the collector, or by
// another program's connection (the sqlite3 shell's "PRAGMA wal_checkpoint",
// in any of its modes). Anything else that changes the file's bytes while
// it keeps its inode (a backup copied over it, `cat x > quarn.sqlite`,
// `rsync --inplace`) is an overwrite: the log belongs to the content that is
// gone, and reading through it, or folding it in, mixes two databases into a
// malformed one. A new time alone (`touch`, `touch -d`, a backup tool, a copy
// of the very same bytes) is not a change.
//
// The check keeps what the file should hold, at a cost bounded by what was
// written since it last looked, never by the size of the history:
// - the frames of the log that are not yet folded into the file: the page
//   each one holds and a digest of its bytes, known once when the frame is
//   first seen (the collector's own commits as it writes them, another
//   connection's read from the log);
// - a witness: the digests of a few dozen pages of the file as last found,
//   the pages the latest folds wrote. The collector writes its meta rows at
//   every tick, so no earlier copy of the file holds those pages as they are.
//
// Each look reads the file's state (size, times) and the log's index; when
// both are as last seen, nothing is read. Otherwise the pages whose bytes
// the check can place are read:
// - a page whose frames were all folded holds the latest of them: a fold
//   copies a page's latest frame;
// - a page that also has a frame after the fold may still hold the bytes it
//   had before: a fold held back by a reader's snapshot copies no page whose
//   latest frame lies beyond it (nor one beyond the size of the database at
//   the commit it reached), and one under way may have copied any of its
//   frames. Such a page is compared only when the witness knows what it held
//   before, and then may hold that or any of its frames;
// - the other witness pages are as they were, unless the database was cut
//   short since: pages beyond its smallest size are no longer witnesses.
// Only a page that holds bytes none of these explain, or that the file ends
// before (a fold cuts the file only to the database's size), is an
// overwrite. The first page, the file's header, is always a witness.
//
// What the check cannot tell is a doubt, never an overwrite, and it keeps
// no cached view of the file: the collector opens the file again, with a
// new connection and empty caches, folding nothing and setting nothing
// aside. A doubt is
// - a log that started over since the last look, unless the collector
//   started it itself (the log was wholly folded when it last looked, and
//   the new log's first frame is one it wrote): frames may have come, been
//   folded and gone that the check never saw, and another program may have
//   put a copy in place under the empty log;
// - an index whose header SQLite itself would not trust;
// - a look whose reads keep failing or whose index keeps moving (a fold
//   under way).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kit/store/Database.h"
#include "platform/FileSystem.h"

namespace quarn {

class OverwriteCheck {
public:
    // Pages of the file whose digests the witness keeps.
    static constexpr std::size_t witnessPages = 64;

    // Starts from the file `db` has just opened, taken as it is: reads the
    // log's frames, and the witness from the pages the log folded, the
    // first page, the last and the meta table's.
    explicit OverwriteCheck(Database& db);

    enum class Verdict {
        holds,        // the file holds what was folded into it
        overwritten,  // bytes no fold explains: another program wrote the file
        uncertain,    // the check cannot tell (see above)
    };
    // The one look. Called before and after each of the collector's commits
    // (its own folds included) and once a tick; a file found overwritten
    // stays so until its state moves again, and a doubt stays a doubt: the
    // check goes with the connection.
    Verdict verdict(Database& db);

    // Whether `other`, a file put in the place of the one `db` has open
    // (renamed over it: `rsync -t`, a file manager's copy), holds the very
    // same bytes. The witness answers most files at once; one that passes
    // it is compared whole, once.
    bool holdsSameBytes(Database& db, Database& other);

    // Bytes of the file and the log read so far, for tests and benchmarks.
    uint64_t bytesRead() const { return bytesRead_; }

private:
    struct Frame {
        uint32_t page = 0;
        uint64_t digest = 0;
        uint32_t commitPages = 0;  // the database's pages after a commit's last frame, else 0
    };
    struct PageFrames;
    // A page the look reads, and the digests it may hold.
    struct Expected {
        uint32_t page = 0;
        std::vector<uint64_t> candidates;
        bool written = false;       // the fold copied its latest frame
        std::size_t foldedAt = 0;   // that frame's place, for the order of the witness
        uint64_t found = 0;         // what the look found there
    };
    enum class Found { holds, overwritten, unsettled, uncertain };

    // Takes the file as it is now for what it should hold.
    void seed(Database& db);
    Found look(Database& db);
    // Whether the log whose index is now `index` is one the collector
    // started over itself since the last look.
    bool restartedByCollector(Database& db, const Database::LogIndex& index);
    // Drops the witness pages beyond `pages`: the database was cut to that size.
    void forgetBeyond(uint32_t pages);
    // Whether the log's index shows another fold than `index` (or, with
    // `orUnderWay`, a fold still copying pages), or cannot be read.
    static bool foldMoved(Database& db, const Database::LogIndex& index, bool orUnderWay);
    // Each page of `frames` (the frames since the last look, the first
    // `folded` of them folded) with what a fold may have left there.
    static std::unordered_map<uint32_t, PageFrames> framesByPage(const std::vector<Frame>& frames,
                                                                 std::size_t folded,
                                                                 const Database::LogIndex& index);
    // The pages to read, and what each may hold.
    std::vector<Expected> expectations(const std::unordered_map<uint32_t, PageFrames>& pages,
                                       uint32_t inDatabase) const;
    // Takes what a look found for the witness.
    void settle(const std::vector<Expected>& expected);
    // Appends frames (from, to] of the log whose salt is `salt` to `frames`;
    // false when a frame read belongs to another salt (the log started over
    // meanwhile) or cannot be read.
    bool readFrames(Database& db, uint64_t salt, uint32_t from, uint32_t to, std::vector<Frame>& frames);
    // The digest of a page of the file; absent when it cannot be read, with
    // `missing` set when the file ends before it.
    std::optional<uint64_t> fileDigest(Database& db, uint32_t page, bool& missing);
    // Puts a page in the witness as the most recently written, dropping the
    // least recently written beyond witnessPages (never the first page).
    void remember(uint32_t page, uint64_t digest);

    std::filesystem::path file_;
    uint32_t pageSize_ = 0;  // the database's, which its log's frames share
    std::optional<fs::FileState> state_;    // as last found to hold what it should
    std::optional<fs::FileState> foreign_;  // a state found not to
    bool uncertain_ = false;                // a look could not tell
    std::optional<Database::LogIndex> index_;
    // frames_[i] is frame base_ + 1 + i of the log, up to index_->lastFrame;
    // frames up to base_ are folded and checked.
    uint32_t base_ = 0;
    std::vector<Frame> frames_;
    // Page to digest, and the pages from the least to the most recently written.
    std::unordered_map<uint32_t, uint64_t> witness_;
    std::vector<uint32_t> witnessOrder_;
    std::vector<char> buffer_;
    uint64_t bytesRead_ = 0;
};

}  // namespace quarn
