// When a page's inspector pane is open. The selection lives in the model;
// the pane follows its changes: a new id opens it, none closes it, the
// page's first showing leaves it closed. The user may close the pane (its
// close button, or the splitter collapsing it); a click on the row that is
// still selected opens it again, since the selection does not change and
// nothing else would.
#pragma once

#include <optional>
#include <string>

namespace quarn {

class InspectorPaneState {
public:
    // The page is shown with the model's current selection: the pane starts
    // closed even when a group is already selected.
    explicit InspectorPaneState(std::optional<std::string> selection = std::nullopt);

    bool isOpen() const { return open_; }
    const std::optional<std::string>& selection() const { return selection_; }

    // The model's selection is now `selection`; a write of the same value
    // changes nothing. Returns whether the pane's state changed.
    bool selectionChanged(const std::optional<std::string>& selection);
    // The pane was closed by hand (its close button, or the splitter collapsed it).
    bool paneClosed();
    // Opens the pane whatever the selection (a page asked for an entry's details).
    bool open();
    // A click on the row `id`; when it is the selection already and the
    // pane is closed, the pane opens. Other rows wait for the selection change.
    bool rowClicked(const std::string& id);

private:
    bool setOpen(bool open);

    std::optional<std::string> selection_;  // the last selection seen
    bool open_ = false;                     // the pane is shown
};

}  // namespace quarn
