#include "kit/store/OverwriteCheck.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "kit/store/PageDigest.h"
#include "kit/support/Log.h"

namespace quarn {
namespace {

// The log's file: a 32-byte header, then frames of a 24-byte header (the
// page number, big-endian, at 0; for the last frame of a commit, the pages
// of the database after it at 4; the log's salt at 8) and the page's bytes.
constexpr int64_t logHeaderBytes = 32;
constexpr int frameHeaderBytes = written_frames::headerBytes;
constexpr int commitPagesAt = 4;
constexpr int saltAt = 8;

int64_t frameOffset(uint32_t frame, uint32_t pageSize) {
    return logHeaderBytes + static_cast<int64_t>(frame - 1) * (static_cast<int64_t>(pageSize) + frameHeaderBytes);
}

uint32_t bigEndian32(const char* at) {
    const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(at[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Looks over which the log's index keeps moving (one fold after another
// under way), or whose reads fail, end with the file kept as it is.
constexpr int settleTries = 3;
// Bytes compared at once when two files are compared whole.
constexpr int compareChunk = 1 << 20;

// Pages of the database: as of the log's last commit, or, with nothing in
// the log, as many as the file holds.
uint32_t databasePages(Database& db, const Database::LogIndex& index, uint32_t pageSize) {
    if (index.lastFrame > 0) return index.pages;
    const auto size = db.openFileSize();
    return size ? static_cast<uint32_t>(*size / pageSize) : 0;
}

}  // namespace

// The frames of one page since the last look, as a fold to `folded` left them.
struct OverwriteCheck::PageFrames {
    std::optional<uint64_t> lastFolded;  // its latest frame up to the fold
    std::size_t lastFoldedAt = 0;        // that frame's place among the frames read
    bool later = false;                  // it has a frame after the fold too
    std::vector<uint64_t> digests;       // every frame of it, folded or not
};

OverwriteCheck::OverwriteCheck(Database& db) : file_(db.openedFile()) { seed(db); }

OverwriteCheck::Verdict OverwriteCheck::verdict(Database& db) {
    if (uncertain_) return Verdict::uncertain;
    for (int attempt = 0; attempt < settleTries; ++attempt) {
        switch (look(db)) {
            case Found::holds:
                return Verdict::holds;
            case Found::overwritten:
                return Verdict::overwritten;
            case Found::uncertain:
                uncertain_ = true;
                return Verdict::uncertain;
            case Found::unsettled:
                break;
        }
    }
    Log::debug("The history database " + file_.string() +
               " could not be read settled (a fold under way, or a read that failed)");
    uncertain_ = true;
    return Verdict::uncertain;
}

void OverwriteCheck::seed(Database& db) {
    const auto state = fs::fileState(file_);
    const auto index = db.logIndex();
    if (!state || !index) return;
    try {
        pageSize_ = static_cast<uint32_t>(db.scalarInt("PRAGMA page_size").value_or(0));
    } catch (const DBError&) {
        return;
    }
    if (pageSize_ < 512) return;
    std::vector<Frame> frames;
    if (!readFrames(db, index->salt, 0, index->lastFrame, frames)) return;
    const uint32_t folded = std::min(index->folded, index->lastFrame);
    // The file as it is now is taken for what it should hold: the pages the
    // log folded last, the first page (the header), the last, and the meta
    // table's, which the collector rewrites at every tick.
    std::vector<uint32_t> pages{1};
    try {
        db.query("SELECT rootpage FROM sqlite_schema WHERE tbl_name = 'meta'", {},
                 [&](const Row& row) { pages.push_back(static_cast<uint32_t>(row.integer(0))); });
    } catch (const DBError&) {
        // The other pages still make a witness.
    }
    if (const auto size = db.openFileSize(); size && *size >= pageSize_) {
        pages.push_back(static_cast<uint32_t>(*size / pageSize_));
    }
    for (uint32_t i = 0; i < folded; ++i) pages.push_back(frames[i].page);
    witness_.clear();
    witnessOrder_.clear();
    const uint32_t inDatabase = databasePages(db, *index, pageSize_);
    for (const uint32_t page : pages) {
        if (page == 0 || page > inDatabase) continue;
        bool missing = false;
        if (const auto digest = fileDigest(db, page, missing)) remember(page, *digest);
    }
    frames_.assign(frames.begin() + folded, frames.end());
    base_ = folded;
    index_ = index;
    state_ = state;
    foreign_.reset();
}

OverwriteCheck::Found OverwriteCheck::look(Database& db) {
    const auto state = fs::fileState(file_);
    // Another file at the path, or none, is the store's to tell.
    if (!state || (state_ && state->identity != state_->identity)) return Found::holds;
    if (!index_) {
        // Nothing was ever taken for what the file should hold.
        seed(db);
        return Found::holds;
    }
    const auto index = db.logIndex();
    if (!index) return Found::unsettled;
    if (foreign_ && state == foreign_) return Found::overwritten;
    if (index->salt != index_->salt) {
        if (!restartedByCollector(db, *index)) {
            Log::debug("The write-ahead log of " + file_.string() +
                       " started over since the collector last looked, and not by the collector");
            return Found::uncertain;
        }
        // Every frame of the old log was folded and checked: the new log is
        // read from its first frame on, as any frames that come.
        index_ = Database::LogIndex{index->salt, index->pageSize, 0, index_->pages, 0, 0};
        base_ = 0;
        frames_.clear();
    }
    // Within one log, frames only ever come and get folded: anything else
    // is a log read half way through starting over.
    if (index->lastFrame < index_->lastFrame || index->folded < index_->folded) return Found::unsettled;

    if (index->folded == index_->folded && state == state_) {
        // Nothing was folded and nobody else wrote to the file: at most the
        // log grew, and its new frames are noted once.
        if (!readFrames(db, index->salt, index_->lastFrame, index->lastFrame, frames_)) return Found::unsettled;
        index_ = index;
        return Found::holds;
    }

    std::vector<Frame> frames = frames_;
    if (!readFrames(db, index->salt, index_->lastFrame, index->lastFrame, frames)) return Found::unsettled;
    const auto folded = static_cast<std::size_t>(index->folded - base_);
    const uint32_t inDatabase = databasePages(db, *index, pageSize_);
    // A page beyond the smallest size the database had since is no longer
    // the one the witness knew.
    uint32_t smallest = inDatabase;
    for (const Frame& frame : frames) {
        if (frame.commitPages > 0) smallest = std::min(smallest, frame.commitPages);
    }
    forgetBeyond(smallest);
    const auto pages = framesByPage(frames, folded, *index);

    std::vector<Expected> expected = expectations(pages, inDatabase);
    for (Expected& page : expected) {
        bool missing = false;
        const auto now = fileDigest(db, page.page, missing);
        if (!now && !missing) return Found::unsettled;  // cannot be read
        if (now && std::find(page.candidates.begin(), page.candidates.end(), *now) != page.candidates.end()) {
            page.found = *now;
            continue;
        }
        // A page the check can place holds bytes that no fold explains, or
        // the file ends before it: the database had no fewer pages at any
        // commit since the last look, and a fold cuts the file to the
        // database's size only once it copied every page. Unless a fold was
        // copying pages meanwhile (a page read half written, a file not yet
        // grown, is looked at again), another program wrote the file.
        if (foldMoved(db, *index, true)) return Found::unsettled;
        foreign_ = state;
        return Found::overwritten;
    }
    // A fold that moved on while the pages were read may have left them
    // half written: looked at again.
    if (foldMoved(db, *index, false)) return Found::unsettled;

    settle(expected);
    frames_.assign(frames.begin() + static_cast<std::ptrdiff_t>(folded), frames.end());
    base_ = index->folded;
    index_ = index;
    state_ = state;
    foreign_.reset();
    return Found::holds;
}

bool OverwriteCheck::restartedByCollector(Database& db, const Database::LogIndex& index) {
    // The old log wholly folded when last looked at: the collector's next
    // commit starts it over, and its first frame is the collector's.
    if (index_->folded < index_->lastFrame || index.lastFrame == 0) return false;
    const auto note = db.writtenFrame(1);
    if (!note) return false;
    char header[frameHeaderBytes];
    if (db.readLog(logHeaderBytes, header, frameHeaderBytes) != Database::Read::whole) return false;
    bytesRead_ += frameHeaderBytes;
    return std::memcmp(header, note->header.data(), frameHeaderBytes) == 0 &&
           std::memcmp(header + saltAt, &index.salt, sizeof index.salt) == 0;
}

void OverwriteCheck::forgetBeyond(uint32_t pages) {
    std::erase_if(witnessOrder_, [&](uint32_t page) { return page > pages; });
    std::erase_if(witness_, [&](const auto& entry) { return entry.first > pages; });
}

bool OverwriteCheck::foldMoved(Database& db, const Database::LogIndex& index, bool orUnderWay) {
    const auto after = db.logIndex();
    if (!after || after->salt != index.salt || after->folded != index.folded) return true;
    return orUnderWay && after->attempted > after->folded;
}

std::unordered_map<uint32_t, OverwriteCheck::PageFrames> OverwriteCheck::framesByPage(
    const std::vector<Frame>& frames, std::size_t folded, const Database::LogIndex& index) {
    std::unordered_map<uint32_t, PageFrames> pages;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        PageFrames& page = pages[frames[i].page];
        page.digests.push_back(frames[i].digest);
        if (i < folded) {
            page.lastFolded = frames[i].digest;
            page.lastFoldedAt = i;
        } else {
            page.later = true;
        }
    }
    // A fold copies no page beyond the size of the database at the commit it
    // reached, the last it could see: any commit from the one it ended at on.
    uint32_t kept = index.pages;
    for (std::size_t i = folded > 0 ? folded - 1 : 0; i < frames.size(); ++i) {
        if (frames[i].commitPages > 0) kept = std::min(kept, frames[i].commitPages);
    }
    for (auto& [number, page] : pages) {
        if (page.lastFolded && number > kept) page.later = true;
    }
    return pages;
}

std::vector<OverwriteCheck::Expected> OverwriteCheck::expectations(
    const std::unordered_map<uint32_t, PageFrames>& pages, uint32_t inDatabase) const {
    std::vector<Expected> expected;
    for (const auto& [number, page] : pages) {
        if (number > inDatabase) continue;  // no longer part of the database
        if (page.lastFolded && !page.later) {
            // The fold copied the page's latest frame: nothing else may be there.
            expected.push_back(Expected{number, {*page.lastFolded}, true, page.lastFoldedAt});
            continue;
        }
        // A fold held back by a reader leaves a page that has a frame beyond
        // the reader's snapshot as it was, whatever frames it has before; a
        // fold under way may have copied any of its frames already. Only a
        // page whose earlier bytes are known can be placed.
        const auto known = witness_.find(number);
        if (known == witness_.end()) continue;
        std::vector<uint64_t> candidates{known->second};
        candidates.insert(candidates.end(), page.digests.begin(), page.digests.end());
        expected.push_back(Expected{number, std::move(candidates), false, 0});
    }
    // The witness pages no frame touched are as they were.
    for (const auto& [number, digest] : witness_) {
        if (number <= inDatabase && !pages.contains(number)) expected.push_back(Expected{number, {digest}, false, 0});
    }
    return expected;
}

void OverwriteCheck::settle(const std::vector<Expected>& expected) {
    // Witness pages hold what the look found; the pages the fold wrote last
    // become the witness, in the order it wrote them.
    std::vector<const Expected*> written;
    for (const Expected& page : expected) {
        if (witness_.contains(page.page)) witness_[page.page] = page.found;
        if (page.written) written.push_back(&page);
    }
    std::sort(written.begin(), written.end(),
              [](const Expected* a, const Expected* b) { return a->foldedAt < b->foldedAt; });
    const std::size_t skip = written.size() > witnessPages ? written.size() - witnessPages : 0;
    for (std::size_t i = skip; i < written.size(); ++i) remember(written[i]->page, written[i]->found);
}

bool OverwriteCheck::readFrames(Database& db, uint64_t salt, uint32_t from, uint32_t to, std::vector<Frame>& frames) {
    const uint32_t pageSize = pageSize_;
    buffer_.resize(static_cast<std::size_t>(pageSize) + frameHeaderBytes);
    const int length = static_cast<int>(buffer_.size());
    // The collector's own frames were noted as it wrote them: only their
    // headers are read, to see that the log still holds them.
    const auto notes = db.writtenFrames(from, to);
    for (uint32_t frame = from + 1; frame <= to; ++frame) {
        const auto& note = notes[frame - from - 1];
        const int64_t offset = frameOffset(frame, pageSize);
        std::optional<uint64_t> digest;
        if (note) {
            if (db.readLog(offset, buffer_.data(), frameHeaderBytes) != Database::Read::whole) return false;
            bytesRead_ += frameHeaderBytes;
            if (std::memcmp(buffer_.data(), note->header.data(), frameHeaderBytes) == 0) digest = note->digest;
        }
        if (!digest) {
            if (db.readLog(offset, buffer_.data(), length) != Database::Read::whole) return false;
            bytesRead_ += static_cast<uint64_t>(length);
            digest = pageDigest(buffer_.data() + frameHeaderBytes, pageSize);
        }
        if (std::memcmp(buffer_.data() + saltAt, &salt, sizeof salt) != 0) return false;
        const uint32_t page = bigEndian32(buffer_.data());
        if (page == 0) return false;
        frames.push_back(Frame{page, *digest, bigEndian32(buffer_.data() + commitPagesAt)});
    }
    return true;
}

std::optional<uint64_t> OverwriteCheck::fileDigest(Database& db, uint32_t page, bool& missing) {
    const uint32_t pageSize = pageSize_;
    buffer_.resize(pageSize);
    const int64_t offset = static_cast<int64_t>(page - 1) * pageSize;
    const Database::Read read = db.readFile(offset, buffer_.data(), static_cast<int>(pageSize));
    missing = read == Database::Read::shortRead;
    if (read != Database::Read::whole) return std::nullopt;
    bytesRead_ += pageSize;
    return pageDigest(buffer_.data(), pageSize);
}

void OverwriteCheck::remember(uint32_t page, uint64_t digest) {
    witness_[page] = digest;
    std::erase(witnessOrder_, page);
    witnessOrder_.push_back(page);
    if (witnessOrder_.size() <= witnessPages) return;
    // The first page, the file's header, stays whatever the folds wrote:
    // a file put in its place holds another one.
    const auto oldest = std::find_if(witnessOrder_.begin(), witnessOrder_.end(), [](uint32_t kept) { return kept != 1; });
    witness_.erase(*oldest);
    witnessOrder_.erase(oldest);
}

bool OverwriteCheck::holdsSameBytes(Database& db, Database& other) {
    const auto ours = db.openFileSize();
    const auto theirs = other.openFileSize();
    if (!ours || !theirs || *ours != *theirs) return false;
    // Most files put in the place of the database are older copies: a page
    // of the witness tells them at once.
    if (pageSize_ != 0) {
        for (const auto& [page, digest] : witness_) {
            bool missing = false;
            const auto now = fileDigest(other, page, missing);
            if (!now || *now != digest) return false;
        }
    }
    std::vector<char> mine(compareChunk);
    std::vector<char> copy(compareChunk);
    for (int64_t offset = 0; offset < *ours; offset += compareChunk) {
        const int length = static_cast<int>(std::min<int64_t>(compareChunk, *ours - offset));
        if (db.readFile(offset, mine.data(), length) != Database::Read::whole) return false;
        if (other.readFile(offset, copy.data(), length) != Database::Read::whole) return false;
        bytesRead_ += 2 * static_cast<uint64_t>(length);
        if (std::memcmp(mine.data(), copy.data(), static_cast<std::size_t>(length)) != 0) return false;
    }
    return true;
}

}  // namespace quarn
