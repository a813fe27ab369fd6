// What the pages that read history say when the history database cannot be
// opened: which file and why, in place of an empty state that would send
// the user looking for a collector that is not at fault.
#pragma once

#include <optional>
#include <string>

#include "app/model/HistoryOpenFailure.h"

namespace quarn {

struct EmptyStateTexts {
    std::string title;
    std::string message;

    friend bool operator==(const EmptyStateTexts&, const EmptyStateTexts&) = default;
};

class HistoryFailurePresenter {
public:
    // "The history file %@ could not be opened: %@. …" with the file and
    // the reason, each on one line as typed.
    static std::string failureText(const HistoryOpenFailure& failure);
    // The empty state of a history page: the failure when there is one,
    // else the page's own texts.
    static EmptyStateTexts emptyState(const std::optional<HistoryOpenFailure>& failure, EmptyStateTexts own);
    // The text of a page that has only a message for its empty state.
    static std::string emptyMessage(const std::optional<HistoryOpenFailure>& failure, std::string own);
};

}  // namespace quarn
