// An exclusive lock on a file, held for as long as the object lives, so that
// only one process at a time does what the lock guards. Other processes that
// ask for it are refused at once; the system releases it when the holder
// ends, however it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

class FileLock {
public:
    // Opens `file` (created with mode 0644 when missing) and tries to take
    // its lock without waiting. The result tells whether it is held.
    static FileLock tryAcquire(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Releases the lock.
    ~FileLock();

    bool held() const { return descriptor_ >= 0; }
    // True when another process holds the lock (as opposed to a file that
    // could not be opened or locked at all).
    bool heldElsewhere() const { return heldElsewhere_; }
    // The system's error number when the lock is not held.
    int error() const { return error_; }

    // Replaces the file's content with `text` while the lock is held (the
    // holder's PID, for whoever is refused). False when it cannot.
    bool write(std::string_view text) const;
    // The content of the lock file at `file`; absent when unreadable.
    static std::optional<std::string> read(const std::filesystem::path& file);

private:
    FileLock() = default;

    int descriptor_ = -1;
    bool heldElsewhere_ = false;
    int error_ = 0;
};

}  // namespace quarn
