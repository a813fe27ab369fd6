#include "app/present/ProcessConfirmation.h"

#include "kit/text/L10n.h"

namespace quarn {

ProcessConfirmation ProcessConfirmation::make(const EnrichedProcess& process, bool restart) {
    ProcessConfirmation alert;
    alert.title = restart ? T("Restart this process?") : T("Stop this process?");
    alert.message = T("%@ · pid %d\nOwner: %@", process.sample.name, process.sample.pid(), process.attribution.display);
    alert.confirmText = restart ? T("Restart") : T("Stop");
    alert.cancelText = T("Cancel");
    return alert;
}

}  // namespace quarn
