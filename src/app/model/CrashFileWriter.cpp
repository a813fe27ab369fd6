/*
 * Writes one crash report as a small JSON object with signal, message, stack and time fields,
 * using stack buffers and raw system calls. FixedText builds the hidden part path and the final
 * path, Output buffers bytes to the descriptor, and JsonString escapes and bounds each string
 * field. putStackFrom streams the stack from a descriptor through JsonString in chunks. The
 * constructor copies the folder once, makeToken fills the token that goes into both names, and
 * write creates the folder, fills the part file, syncs it, closes it and renames it into place.
 */
#include "app/model/CrashFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextUtil.h"

// Everything below write() runs inside signal handlers: fixed buffers on
// the stack, raw system calls, no allocation, no locks, no stdio.

namespace quarn {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Text of bounded length built in place.
template <std::size_t capacity>
class FixedText {
public:
    // A piece that does not fit is refused whole rather than cut, and the overflow flag stays set
    // for ok(); earlier text is kept.
    bool append(std::string_view text) {
        if (text.size() > capacity - size_) {
            overflow_ = true;
            return false;
        }
        std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
        data_[size_] = '\0';
        return true;
    }
    // Digits are built right to left at the end of a local array and appended as one piece; 24
    // bytes hold the 19 digits and sign of any int64_t. Example: -305 gives '5', '0', '3', '-',
    // which reads as "-305".
    bool appendDecimal(int64_t value) {
        char digits[24];
        std::size_t count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic gives the magnitude even for the lowest int64_t, whose
        // signed negation would overflow.
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // A do/while loop so that zero still produces the digit "0".
        do {
            digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) digits[sizeof digits - 1 - count++] = '-';
        return append(std::string_view(digits + sizeof digits - count, count));
    }
    const char* c_str() const { return data_; }
    std::string_view view() const { return {data_, size_}; }
    bool ok() const { return !overflow_; }

private:
    // The extra byte keeps a terminator after the text, so c_str() can go straight to open, rename
    // and unlink.
    char data_[capacity + 1] = {};
    std::size_t size_ = 0;
    bool overflow_ = false;
};

// Buffered writes to a descriptor; remembers whether any write failed.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    // Copies as much as fits and flushes when the buffer is full, so input of any length passes
    // through the fixed buffer.
    void put(std::string_view bytes) {
        while (!bytes.empty()) {
            if (used_ == sizeof buffer_) flush();
            const std::size_t room = std::min(bytes.size(), sizeof buffer_ - used_);
            std::memcpy(buffer_ + used_, bytes.data(), room);
            used_ += room;
            bytes.remove_prefix(room);
        }
    }
    // Retries writes interrupted by a signal and carries on after partial writes; a zero or failed
    // write latches ok_ to false. The buffer is emptied either way.
    void flush() {
        std::size_t done = 0;
        while (done < used_ && ok_) {
            const ssize_t wrote = ::write(fd_, buffer_ + done, used_ - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                ok_ = false;
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        used_ = 0;
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
    bool ok_ = true;
};

// The inside of one JSON string, fed in pieces: escapes what JSON needs,
// replaces bytes that are not UTF-8 by U+FFFD, stops after `limit`
// characters and, for the stack, leaves out a final line break.
class JsonString {
public:
    // The limit counts characters, not bytes; the replacement character and a line break each
    // count as one.
    JsonString(Output& out, std::size_t limit, bool dropFinalBreak)
        : out_(out), left_(limit), holdBreaks_(dropFinalBreak) {}

    // Returns how many bytes were used; an incomplete UTF-8 sequence at the
    // end of a piece that is not the last is left for the next piece.
    std::size_t feed(std::string_view bytes, bool last) {
        std::size_t used = 0;
        while (used < bytes.size()) {
            const std::string_view rest = bytes.substr(used);
            const std::size_t length = text::utf8SequenceLength(rest);
            // On a piece that is not the last, stops before a possible partial sequence so the
            // caller can feed it again with the bytes that follow; the returned count leaves those
            // bytes out.
            if (length == 0 && !last && mayBeIncomplete(rest)) return used;
            // An invalid byte becomes one replacement character and only that byte is consumed, so
            // the next byte is tried as a new start.
            if (length == 0) {
                character(replacementCharacter);
                used += 1;
                continue;
            }
            character(rest.substr(0, length));
            used += length;
        }
        return used;
    }

private:
    // True only for fewer than four bytes that start with a lead byte from 0xC2 to 0xF4 and
    // continue with bytes of the form 10xxxxxx. Example: 0xE2 0x82 could still become a three-byte
    // character and is held; 0xE2 followed by 'A' is not.
    static bool mayBeIncomplete(std::string_view rest) {
        const auto lead = static_cast<unsigned char>(rest[0]);
        if (lead < 0xC2 || lead > 0xF4 || rest.size() >= 4) return false;
        for (std::size_t k = 1; k < rest.size(); ++k) {
            if ((static_cast<unsigned char>(rest[k]) & 0xC0) != 0x80) return false;
        }
        return true;
    }

    // A break is held until another character follows, so a trailing break never reaches the
    // output; a second break releases the first. Example: "a\n\n" comes out as "a\n".
    void character(std::string_view ch) {
        if (holdBreaks_ && ch == "\n") {
            if (pendingBreak_) emit("\n");
            pendingBreak_ = true;
            return;
        }
        if (pendingBreak_) {
            pendingBreak_ = false;
            emit("\n");
        }
        emit(ch);
    }

    // Once the limit is used up, further characters are dropped. Multi-byte characters and
    // printable ASCII other than quote and backslash pass as they are.
    void emit(std::string_view ch) {
        if (left_ == 0) return;
        --left_;
        const auto byte = static_cast<unsigned char>(ch[0]);
        if (ch.size() > 1 || (byte >= 0x20 && byte != '"' && byte != '\\')) {
            out_.put(ch);
            return;
        }
        switch (byte) {
            case '"': out_.put("\\\""); return;
            case '\\': out_.put("\\\\"); return;
            case '\n': out_.put("\\n"); return;
            case '\r': out_.put("\\r"); return;
            case '\t': out_.put("\\t"); return;
            case '\b': out_.put("\\b"); return;
            case '\f': out_.put("\\f"); return;
            default: break;
        }
        constexpr const char* hex = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0x0F]};
        out_.put(std::string_view(escaped, sizeof escaped));
    }

    Output& out_;
    std::size_t left_;
    bool holdBreaks_;
    bool pendingBreak_ = false;
};

// Reads until end of input or an error; each chunk is fed as not final, and the last leftover is
// fed as final, turning an unfinished sequence into replacement characters.
void putStackFrom(int fd, JsonString& text) {
    char chunk[2048];
    std::size_t kept = 0;  // bytes of an unfinished UTF-8 sequence at the front
    while (true) {
        const ssize_t got = ::read(fd, chunk + kept, sizeof chunk - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t size = kept + static_cast<std::size_t>(got);
        const std::size_t used = text.feed(std::string_view(chunk, size), false);
        kept = size - used;
        // memmove, because the leftover and the front of the chunk can overlap.
        std::memmove(chunk, chunk + used, kept);
    }
    text.feed(std::string_view(chunk, kept), true);
}

}  // namespace

// Rejects empty paths, paths over maxFolderBytes and paths with an embedded NUL, leaving folder_
// untouched; otherwise copies it with a terminator so write needs no allocation.
CrashFileWriter::CrashFileWriter(const std::filesystem::path& folder) {
    const std::string& text = folder.native();
    if (text.empty() || text.size() > maxFolderBytes || text.find('\0') != std::string::npos) return;
    std::memcpy(folder_, text.data(), text.size());
    folder_[text.size()] = '\0';
}

void CrashFileWriter::makeToken(Token& token) {
    std::random_device random;
    const uint32_t bits = random();
    constexpr const char* hex = "0123456789ABCDEF";
    // Digit i takes the four bits starting at bit 28 - 4i, most significant first, so the 32
    // random bits give up to eight hex digits.
    for (std::size_t i = 0; i < tokenLength; ++i) token[i] = hex[(bits >> (28 - 4 * i)) & 0x0F];
    token[tokenLength] = '\0';
}

bool CrashFileWriter::createFolder() const {
    char path[maxFolderBytes + 1];
    // Copies the whole buffer, terminator included, so the path can be cut at each slash and
    // restored.
    std::memcpy(path, folder_, sizeof path);
    // Each parent in turn, then the folder itself; existing ones fail harmlessly.
    for (char* cursor = path + 1; *cursor != '\0'; ++cursor) {
        if (*cursor != '/') continue;
        *cursor = '\0';
        ::mkdir(path, 0700);
        *cursor = '/';
    }
    // The errno of this last mkdir decides, so a folder that already exists counts as success.
    return ::mkdir(path, 0700) == 0 || errno == EEXIST;
}

bool CrashFileWriter::write(std::string_view signal, std::string_view message, std::string_view stack,
                            int stackFd, const Token& token) const {
    if (!usable()) return false;
    createFolder();

    // Both names share this timestamp and token, so the part file differs only by its leading dot
    // and the .part suffix.
    const int64_t named = static_cast<int64_t>(::time(nullptr));
    FixedText<maxFolderBytes + 80> finalPath;
    finalPath.append(folder_);
    finalPath.append("/crash-");
    finalPath.appendDecimal(named);
    finalPath.append("-");
    finalPath.append(std::string_view(token, tokenLength));
    finalPath.append(".json");
    FixedText<maxFolderBytes + 80> partPath;
    partPath.append(folder_);
    partPath.append("/.crash-");
    partPath.appendDecimal(named);
    partPath.append("-");
    partPath.append(std::string_view(token, tokenLength));
    partPath.append(".json.part");
    // The appends are not checked one by one; ok() catches any overflow here once.
    if (!finalPath.ok() || !partPath.ok()) return false;

    // O_NOFOLLOW refuses a symbolic link at the part path, O_TRUNC drops any leftover contents,
    // and mode 0600 keeps the file to its owner.
    const int fd = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    Output out(fd);
    out.put("{\n  \"signal\": \"");
    JsonString(out, messageLimit, false).feed(signal, true);
    out.put("\",\n  \"message\": \"");
    JsonString(out, messageLimit, false).feed(message, true);
    out.put("\",\n  \"stack\": \"");
    // Only a stack read from a descriptor has its final line break held back.
    JsonString stackText(out, stackLimit, stackFd >= 0);
    if (stackFd >= 0) {
        putStackFrom(stackFd, stackText);
    } else {
        stackText.feed(stack, true);
    }
    out.put("\",\n  \"at\": ");
    FixedText<24> at;
    // The clock is read again, so this value can be later than the one in the file name.
    at.appendDecimal(static_cast<int64_t>(::time(nullptr)));
    out.put(at.view());
    out.put("\n}\n");
    out.flush();
    // close runs even after a failed flush or fsync, and a failure in any of the three leaves the
    // report unwritten.
    bool written = out.ok() && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    // The rename puts the finished file under its final name in one step; on any failure the part
    // file is unlinked instead.
    if (written && ::rename(partPath.c_str(), finalPath.c_str()) == 0) return true;
    ::unlink(partPath.c_str());
    return false;
}

}  // namespace quarn
