/*
 * Every entry point ends in setOpen, which returns true only when the open flag actually flips, so
 * callers redraw only on a real change.
 */
#include "app/present/common/InspectorPaneState.h"

#include <utility>

namespace quarn {

InspectorPaneState::InspectorPaneState(std::optional<std::string> selection) : selection_(std::move(selection)) {}

bool InspectorPaneState::setOpen(bool open) {
    if (open_ == open) return false;
    open_ = open;
    return true;
}

bool InspectorPaneState::selectionChanged(const std::optional<std::string>& selection) {
    // A repeated selection returns early, so a pane closed by hand stays closed.
    if (selection == selection_) return false;
    selection_ = selection;
    return setOpen(selection_.has_value());
}

bool InspectorPaneState::paneClosed() { return setOpen(false); }

bool InspectorPaneState::open() { return setOpen(true); }

bool InspectorPaneState::rowClicked(const std::string& id) {
    // A different row returns false here and opens the pane later, through selectionChanged.
    if (selection_ != id) return false;
    return setOpen(true);
}

}  // namespace quarn
