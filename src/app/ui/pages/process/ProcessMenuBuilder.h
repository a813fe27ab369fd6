// Turns a process menu's entries into a QMenu; the chosen entry's action is
// handed to `onAction`. Shared by the inspector rows, the process tree and
// the suspicious-process cards.
#pragma once

#include <QMenu>

#include <functional>
#include <vector>

#include "app/present/process/ProcessMenu.h"

namespace quarn {

class ProcessMenuBuilder {
public:
    using Handler = std::function<void(ProcessAction)>;

    // Adds the entries to `menu`.
    static void fill(QMenu& menu, const std::vector<ProcessMenuEntry>& entries, const Handler& onAction);
    // A menu that deletes itself when closed, or null for no entries.
    static QMenu* make(const std::vector<ProcessMenuEntry>& entries, const Handler& onAction, QWidget* parent);
};

}  // namespace quarn
