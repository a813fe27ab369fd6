// Writes one crash file ("crash-<unix seconds>-<token>.json", a
// pretty-printed JSON object of signal, message, stack and at) using only
// async-signal-safe calls and no allocation, so a signal handler can use
// it. Everything it needs (the folder, the token) is prepared beforehand.
// The file is written under a temporary name and renamed into place, so a
// reader never sees half a report.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quarn {

class CrashFileWriter {
public:
    // Longest folder path kept, in bytes; a longer folder disables the writer.
    static constexpr std::size_t maxFolderBytes = 3800;
    // Characters (Unicode scalars) of the token in the file name.
    static constexpr std::size_t tokenLength = 8;
    // Longest message and stack written, in characters.
    static constexpr std::size_t messageLimit = 4000;
    static constexpr std::size_t stackLimit = 200000;

    using Token = char[tokenLength + 1];

    CrashFileWriter() = default;
    // Not signal-safe: copies the folder's path.
    explicit CrashFileWriter(const std::filesystem::path& folder);

    // The first 8 characters of a new random UUID (upper-case hexadecimal).
    // Not signal-safe.
    static void makeToken(Token& token);

    // Writes one crash file; the folder and its missing parents are created
    // first. The stack is `stack`, or, when `stackFd` is not negative, what
    // can be read from that descriptor until its end (one line per frame,
    // written without the last line break). Returns whether the file is in
    // place. Signal-safe.
    bool write(std::string_view signal, std::string_view message, std::string_view stack, int stackFd,
               const Token& token) const;

    bool usable() const { return folder_[0] != '\0'; }

private:
    bool createFolder() const;

    char folder_[maxFolderBytes + 1] = {};
};

}  // namespace quarn
