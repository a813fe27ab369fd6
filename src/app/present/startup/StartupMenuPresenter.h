// The context menu of one startup item, the action it leaves pending and the
// confirmation that pending action asks for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/startup/StartupItem.h"

namespace quarn {

// A change waiting for the user's confirmation.
struct PendingStartupAction {
    enum class Kind { disable, enable, quit, disableAndQuit };

    std::string id;        // fresh for every request, so each request shows a fresh alert
    StartupItem item;      // the item as it was when the entry was chosen
    Kind kind = Kind::disable;
};

// One entry of an item's menu.
struct StartupMenuEntry {
    enum class Type {
        note,       // a line of text that cannot be chosen
        request,    // asks for `kind`, confirmed first
        separator,
        reveal,     // shows the property list in the file manager
        copyLabel,  // puts the label on the clipboard
    };
    Type type = Type::note;
    std::string title;
    std::optional<PendingStartupAction::Kind> kind;  // for a request
};

// The alert of a pending action; the second button is always Cancel.
struct StartupConfirmation {
    std::string title;
    std::string message;
    std::string confirmTitle;
    bool destructive = true;  // false only for enabling
    std::string cancelTitle;
};

class StartupMenuPresenter {
public:
    static std::vector<StartupMenuEntry> menu(const StartupItem& item);
    // A request with a new id and a copy of `item`.
    static PendingStartupAction request(const StartupItem& item, PendingStartupAction::Kind kind);
    static StartupConfirmation confirmation(const PendingStartupAction& pending);
};

}  // namespace quarn
