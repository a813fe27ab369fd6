/*
 * Turns a change's stored kind into the label shown for it, translated through T.
 */
#include "kit/model/AppChange.h"

#include "kit/text/L10n.h"

namespace quarn {

std::string AppChange::kindLabel() const {
    if (kind == "added") return T("New");
    if (kind == "removed") return T("Removed");
    if (kind == "updated") return T("Updated");
    return kind;
}

}  // namespace quarn
