// Which user IDs belong to the system (services, daemons, "nobody") rather
// than to a person. Attribution and the suspicious-process rules treat
// processes of system users differently from a regular user's programs.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Folders.h"

namespace quarn {

struct SystemUsers {
    // The unprivileged "nobody" account: above the boundary, yet no person.
    static constexpr uint32_t nobody = 65534;
    // Used when the system names no first regular user ID.
    static constexpr uint32_t defaultFirstRegularUID = 1000;

    uint32_t highestSystemUID = defaultFirstRegularUID - 1;  // user IDs up to this one are system users

    bool isSystemUser(uint32_t uid) const { return uid <= highestSystemUID || uid == nobody; }

    // The boundary from the text of a login.defs file: UID_MIN − 1, where
    // UID_MIN is the last such setting with a decimal value of at least 1;
    // the default when there is none.
    static SystemUsers fromLoginDefs(std::string_view text);

    // The boundary of the machine whose root folder is `folders.root`.
    static SystemUsers system(const Folders& folders = Folders::current());
};

}  // namespace quarn
