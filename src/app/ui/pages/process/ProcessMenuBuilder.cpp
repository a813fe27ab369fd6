/*
 * Builds a QMenu from presenter entries. Each non-separator entry becomes an action that carries
 * its ProcessAction as data and in a triggered handler that calls onAction.
 */
#include "app/ui/pages/process/ProcessMenuBuilder.h"

#include <QAction>
#include <QPalette>

#include "app/ui/components/QtText.h"

namespace quarn {

void ProcessMenuBuilder::fill(QMenu& menu, const std::vector<ProcessMenuEntry>& entries, const Handler& onAction) {
    for (const auto& entry : entries) {
        // A separator entry adds only a divider, and none of its other fields are read.
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(q(entry.text));
        action->setEnabled(entry.enabled);
        action->setData(static_cast<int>(entry.action));
        // Destructive entries are named in a property a style may pick up;
        // the text itself says what it does.
        action->setProperty("destructive", entry.destructive);
        // Copied out so the handler holds the action by value rather than a reference into
        // `entries`. With the menu as context, the connection ends when the menu is destroyed.
        const ProcessAction chosen = entry.action;
        QObject::connect(action, &QAction::triggered, &menu, [onAction, chosen] { onAction(chosen); });
    }
}

QMenu* ProcessMenuBuilder::make(const std::vector<ProcessMenuEntry>& entries, const Handler& onAction,
                                QWidget* parent) {
    // No entries means no menu at all, so callers must handle the null.
    if (entries.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu, entries, onAction);
    return menu;
}

}  // namespace quarn
