#include "app/present/ProcessConfirmation.h"

#include "app/present/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

ProcessConfirmation ProcessConfirmation::make(const EnrichedProcess& process, bool restart) {
    ProcessConfirmation alert;
    alert.title = restart ? T("Restart this process?") : T("Stop this process?");
    // Each name keeps to its own line: a line break in one cannot forge an owner.
    alert.message = T("%@ · pid %d\nOwner: %@", outside_text::line(process.sample.name), process.sample.pid(),
                      outside_text::line(process.attribution.display));
    alert.confirmText = restart ? T("Restart") : T("Stop");
    alert.cancelText = T("Cancel");
    return alert;
}

}  // namespace quarn
