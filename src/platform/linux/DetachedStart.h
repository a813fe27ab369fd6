// Starts a program that outlives its caller: in a session of its own, as the
// child of a short-lived intermediate process (so it is never the caller's
// child to reap), stdin from /dev/null, stdout and stderr appended to a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

// Where a started program runs.
enum class DetachedFolder {
    root,    // "/": a program that outlives its caller never keeps a file system busy
    caller,  // the caller's own working folder, as a program opened for the user gets it
};

struct DetachedStart {
    bool started = false;   // the program was executed
    int32_t pid = 0;        // its PID when started
    std::string error;      // the system's words when it was not
};

// `arguments` start with the program's absolute path. `environment` is set on
// top of the environment the caller was started with (ChildEnvironment.h).
// Output goes to `outputFile` (created 0644 when missing), or to /dev/null
// when that cannot be opened. The program runs in `folder`. Blocks only
// until the program has been executed or has failed to be.
DetachedStart startDetached(const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::filesystem::path& outputFile, DetachedFolder folder = DetachedFolder::root);

}  // namespace quarn
