/*
 * Answers Identity's questions for the running process with geteuid, getuid and getpid, through
 * one immutable instance that system() builds on first call.
 */
#include "platform/Identity.h"

#include <unistd.h>

namespace quarn {
namespace {

class ProcessIdentity final : public Identity {
public:
    uint32_t effectiveUserID() const override { return geteuid(); }
    uint32_t realUserID() const override { return getuid(); }
    int32_t ownPID() const override { return getpid(); }
};

}  // namespace

const Identity& Identity::system() {
    static const ProcessIdentity identity;
    return identity;
}

}  // namespace quarn
