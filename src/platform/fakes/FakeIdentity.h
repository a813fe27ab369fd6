/*
 * Identity answers come from three public fields a test sets directly or through the constructor;
 * by default the effective and real user IDs match, both 501.
 */
#pragma once

#include "platform/Identity.h"

namespace quarn {

struct FakeIdentity final : public Identity {
    uint32_t euid = 501;
    uint32_t ruid = 501;
    int32_t pid = 4242;

    FakeIdentity() = default;
    FakeIdentity(uint32_t effective, uint32_t real, int32_t own) : euid(effective), ruid(real), pid(own) {}

    uint32_t effectiveUserID() const override { return euid; }
    uint32_t realUserID() const override { return ruid; }
    int32_t ownPID() const override { return pid; }
};

}  // namespace quarn
