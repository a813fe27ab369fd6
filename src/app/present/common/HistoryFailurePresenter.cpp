/*
 * Turns a failure to open the history file into the texts a history page shows. failureText builds
 * the sentence; emptyState and emptyMessage put it in place of the page's own texts only when a
 * failure is present.
 */
#include "app/present/common/HistoryFailurePresenter.h"

#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

std::string HistoryFailurePresenter::failureText(const HistoryOpenFailure& failure) {
    // Both the reason and the path go through outside_text::line, so a newline or bidi control
    // inside them cannot break or rearrange the sentence.
    const std::string reason = outside_text::line(failure.reason);
    // An empty path picks the variant that names no file.
    if (failure.path.empty()) {
        return T("The history file could not be opened: %@. History stays empty until the file can be opened.",
                 reason);
    }
    return T("The history file %@ could not be opened: %@. History stays empty until the file can be opened.",
             outside_text::line(failure.path), reason);
}

EmptyStateTexts HistoryFailurePresenter::emptyState(const std::optional<HistoryOpenFailure>& failure,
                                                    EmptyStateTexts own) {
    if (!failure) return own;
    return {T("History file cannot be opened"), failureText(*failure)};
}

std::string HistoryFailurePresenter::emptyMessage(const std::optional<HistoryOpenFailure>& failure, std::string own) {
    if (!failure) return own;
    return failureText(*failure);
}

}  // namespace quarn
