// An exclusive lock on a file, held for as long as the object lives, so that
// only one process at a time does what the lock guards. Other processes that
// ask for it are refused at once; the system releases it when the holder
// ends, however it ends.
//
// The lock belongs to the file itself, not to the name it was reached by:
// a symbolic link, a hard link or another spelling of the path all lead to
// the same lock, and a file put in the name's place has a lock of its own.
// It is a whole-file lock of its own kind (flock), apart from the byte-range
// locks SQLite takes on a database, so the two never get in each other's way.
//
// Beware: closing any descriptor of a file drops the byte-range locks this
// process holds on it. A FileLock on a database must therefore outlive every
// connection of this process to that file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/FileSystem.h"

namespace quarn {

class FileLock {
public:
    // Opens the file `file` names (links followed; nothing is created or
    // written) and tries to take its lock without waiting. Anything but a
    // regular file is refused: a folder with EISDIR, others with EINVAL.
    // When the name was given to another file while the lock was being
    // taken, the new file is locked instead, so the lock held is always that
    // of the file the name leads to at the end.
    static FileLock tryAcquire(const std::filesystem::path& file);
    // Creates `file` (mode 0644; nothing may be there yet, not even a link)
    // and takes its lock: a file being made that others must leave alone.
    static FileLock create(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Releases the lock.
    ~FileLock();

    bool held() const { return descriptor_ >= 0; }
    // True when another holder has the lock (as opposed to a file that
    // could not be opened or locked at all).
    bool heldElsewhere() const { return heldElsewhere_; }
    // The system's error number when the lock is not held.
    int error() const { return error_; }
    // The locked file; absent when the lock is not held.
    const std::optional<fs::FileIdentity>& identity() const { return identity_; }

    // True when the lock of the file `file` names is free: nobody holds it.
    // Takes it for a moment to find out, so never ask about a file this
    // process has open elsewhere (see above).
    static bool isFree(const std::filesystem::path& file);
    // The process that took the lock of the file `file` names, from the
    // system's table of locks; absent when nobody holds it or it is unknown.
    static std::optional<int32_t> holderPID(const std::filesystem::path& file);

private:
    FileLock() = default;
    // Takes the lock on the open descriptor; false (and the error kept) when it cannot.
    bool lock(int descriptor);

    int descriptor_ = -1;
    bool heldElsewhere_ = false;
    int error_ = 0;
    std::optional<fs::FileIdentity> identity_;
};

}  // namespace quarn
