// posix_spawn's settings, made and released once: the attributes of a
// child that starts with a clean signal state (its signal mask emptied and
// every signal back to its default disposition, whatever the caller blocked
// or ignored), and the list of what is done to its descriptors.
#pragma once

#include <csignal>
#include <spawn.h>

namespace quarn {

struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    // `ownGroup`: the child also leads a process group of its own.
    explicit SpawnAttributes(bool ownGroup) {
        posix_spawnattr_init(&attributes);
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &empty);
        posix_spawnattr_setsigdefault(&attributes, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct FileActions {
    posix_spawn_file_actions_t actions{};
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

}  // namespace quarn
