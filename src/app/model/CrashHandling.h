// The crash capture as the model's start-up uses it.
#pragma once

namespace quarn {

class CrashHandling {
public:
    virtual ~CrashHandling() = default;
    // Installs the handlers once per process; called on the GUI thread.
    virtual void install() = 0;
    // Sends and deletes stored crash reports when both switches allow it.
    // Called on a utility thread: it may block while it sends.
    virtual void uploadPending() = 0;
};

}  // namespace quarn
