#include "kit/store/OverwriteCheck.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace quarn {
namespace {

// A 64-bit digest of a byte string in four lanes of multiply-rotate rounds
// over 8-byte words, which the processor runs side by side: several
// gigabytes a second.
uint64_t digestOf(const char* data, std::size_t length) {
    constexpr uint64_t prime1 = 0x9E3779B185EBCA87ULL;
    constexpr uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr uint64_t prime3 = 0x165667B19E3779F9ULL;
    constexpr uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
    const auto round = [](uint64_t lane, uint64_t input) { return std::rotl(lane + input * prime2, 31) * prime1; };
    uint64_t lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
    std::size_t at = 0;
    for (; at + 32 <= length; at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            uint64_t word = 0;
            std::memcpy(&word, data + at + 8 * lane, sizeof word);
            lanes[lane] = round(lanes[lane], word);
        }
    }
    for (; at < length; ++at) lanes[0] = round(lanes[0], static_cast<unsigned char>(data[at]));
    uint64_t h = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
    for (const uint64_t lane : lanes) h = (h ^ round(0, lane)) * prime1 + prime4;
    h += length;
    h = (h ^ (h >> 33)) * prime2;
    h = (h ^ (h >> 29)) * prime3;
    return h ^ (h >> 32);
}

// The log's file: a 32-byte header, then frames of a 24-byte header (the
// page number, big-endian, at 0; the log's salt at 8) and the page's bytes.
constexpr int64_t logHeaderBytes = 32;
constexpr int frameHeaderBytes = 24;
constexpr int saltAt = 8;

int64_t frameOffset(uint32_t frame, uint32_t pageSize) {
    return logHeaderBytes + static_cast<int64_t>(frame - 1) * (static_cast<int64_t>(pageSize) + frameHeaderBytes);
}

uint32_t bigEndian32(const char* at) {
    const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(at[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Looks over which the log's index keeps moving (one fold after another
// under way) end with the file taken as holding what it should.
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

// What one look found the file should hold.
struct OverwriteCheck::Look {
    // Page to the digest the file must hold there.
    std::unordered_map<uint32_t, uint64_t> expected;
    // Page to the digests of the log's frames of it not yet folded: a fold
    // under way may have put any of them there already.
    std::unordered_map<uint32_t, std::vector<uint64_t>> later;
    // The pages folds wrote since the last look, oldest first.
    std::vector<uint32_t> written;
    // The log's frames not yet folded, once the look holds.
    std::vector<Frame> pending;
};

OverwriteCheck::OverwriteCheck(Database& db) : file_(db.openedFile()) { seed(db); }

bool OverwriteCheck::holdsWhatWasFolded(Database& db) {
    for (int attempt = 0; attempt < settleTries; ++attempt) {
        const Found found = look(db);
        if (found != Found::unsettled) return found == Found::holds;
    }
    return true;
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
    const auto index = db.logIndex();
    if (!index) return Found::holds;  // cannot tell: nothing is dropped
    if (!index_) {
        seed(db);
        return Found::holds;
    }
    if (foreign_ && state == foreign_) return Found::overwritten;
    const bool sameLog = index->salt == index_->salt;
    // Within one log, frames only ever come and get folded: anything else
    // is a log read half way through starting over.
    if (sameLog && (index->lastFrame < index_->lastFrame || index->folded < index_->folded)) return Found::unsettled;

    if (sameLog && index->folded == index_->folded && state == state_) {
        // Nothing was folded and nobody else wrote to the file: at most the
        // log grew, and its new frames are read once.
        if (!readFrames(db, index->salt, index_->lastFrame, index->lastFrame, frames_)) {
            return Found::unsettled;
        }
        index_ = index;
        return Found::holds;
    }

    Look look;
    // The frames up to `folded` of `frames` are in the file by now; the
    // others may be on their way.
    const auto sort = [&look](const std::vector<Frame>& frames, uint32_t folded) {
        for (uint32_t i = 0; i < frames.size(); ++i) {
            if (i < folded) {
                look.expected[frames[i].page] = frames[i].digest;
                look.written.push_back(frames[i].page);
            } else {
                look.later[frames[i].page].push_back(frames[i].digest);
                look.pending.push_back(frames[i]);
            }
        }
    };
    std::vector<Frame> frames;
    if (sameLog) {
        frames = frames_;
        if (!readFrames(db, index->salt, index_->lastFrame, index->lastFrame, frames)) return Found::unsettled;
        sort(frames, index->folded - base_);
    } else {
        // The log started over, which only follows a whole fold: every frame
        // known of the old log is in the file. Those of the new one are read
        // from the first.
        sort(frames_, static_cast<uint32_t>(frames_.size()));
        if (!readFrames(db, index->salt, 0, index->lastFrame, frames)) return Found::unsettled;
        sort(frames, index->folded);
    }
    // The witness pages no fold wrote are as they were.
    for (const auto& [page, digest] : witness_) look.expected.try_emplace(page, digest);

    std::vector<std::pair<uint32_t, uint64_t>> found;
    bool overwritten = false;
    const uint32_t inDatabase = databasePages(db, *index, pageSize_);
    for (const auto& [page, digest] : look.expected) {
        if (page > inDatabase) continue;  // no longer part of the database
        bool missing = false;
        const auto now = fileDigest(db, page, missing);
        if (!now && !missing) return Found::unsettled;  // cannot be read
        if (now && *now == digest) {
            found.emplace_back(page, *now);
            continue;
        }
        const auto later = look.later.find(page);
        if (now && later != look.later.end() &&
            std::find(later->second.begin(), later->second.end(), *now) != later->second.end()) {
            found.emplace_back(page, *now);
            continue;
        }
        // The first page, the header, changes with every write that grows
        // the file or takes a free page. Where the log started over, another
        // connection may have written and folded frames this check never
        // saw, so only the other pages tell there.
        if (now && !sameLog && page == 1) {
            found.emplace_back(page, *now);
            continue;
        }
        overwritten = true;
        break;
    }
    // A fold that moved on while the pages were read may have left them
    // half written: looked at again.
    const auto after = db.logIndex();
    if (!after || after->salt != index->salt || after->folded != index->folded) return Found::unsettled;
    if (overwritten) {
        foreign_ = state;
        return Found::overwritten;
    }

    for (const auto& [page, digest] : found) {
        if (witness_.contains(page)) witness_[page] = digest;
    }
    // The pages the folds wrote last become the witness.
    std::vector<uint32_t> newest;
    std::unordered_set<uint32_t> taken;
    for (auto it = look.written.rbegin(); it != look.written.rend() && newest.size() < witnessPages; ++it) {
        if (*it <= inDatabase && taken.insert(*it).second) newest.push_back(*it);
    }
    std::unordered_map<uint32_t, uint64_t> digests(found.begin(), found.end());
    for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
        if (const auto digest = digests.find(*it); digest != digests.end()) remember(*it, digest->second);
    }
    frames_ = std::move(look.pending);
    base_ = index->folded;
    index_ = index;
    state_ = state;
    foreign_.reset();
    return Found::holds;
}

bool OverwriteCheck::readFrames(Database& db, uint64_t salt, uint32_t from, uint32_t to, std::vector<Frame>& frames) {
    const uint32_t pageSize = pageSize_;
    buffer_.resize(static_cast<std::size_t>(pageSize) + frameHeaderBytes);
    const int length = static_cast<int>(buffer_.size());
    for (uint32_t frame = from + 1; frame <= to; ++frame) {
        if (db.readLog(frameOffset(frame, pageSize), buffer_.data(), length) != Database::Read::whole) return false;
        bytesRead_ += static_cast<uint64_t>(length);
        if (std::memcmp(buffer_.data() + saltAt, &salt, sizeof salt) != 0) return false;
        const uint32_t page = bigEndian32(buffer_.data());
        if (page == 0) return false;
        frames.push_back(Frame{page, digestOf(buffer_.data() + frameHeaderBytes, pageSize)});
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
    return digestOf(buffer_.data(), pageSize);
}

void OverwriteCheck::remember(uint32_t page, uint64_t digest) {
    witness_[page] = digest;
    std::erase(witnessOrder_, page);
    witnessOrder_.push_back(page);
    if (witnessOrder_.size() <= witnessPages) return;
    witness_.erase(witnessOrder_.front());
    witnessOrder_.erase(witnessOrder_.begin());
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
