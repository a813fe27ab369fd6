#include "app/present/process/ProcessConfirmation.h"

#include "app/model/ActionRules.h"
#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

ProcessConfirmation ProcessConfirmation::make(const EnrichedProcess& process, bool restart,
                                              const ServiceRestart& answer) {
    ProcessConfirmation alert;
    // Each name keeps to its own line: a line break in one cannot forge an owner.
    alert.message = T("%@ · pid %d\nOwner: %@", outside_text::line(process.sample.name), process.sample.pid(),
                      outside_text::line(process.attribution.display));
    alert.cancelText = T("Cancel");
    if (!restart) {
        alert.title = T("Stop this process?");
        alert.confirmText = T("Stop");
        return alert;
    }
    if (answer.service) {
        // systemctl restarts the unit, not the one process: the others end too.
        alert.title = T("Restart the whole service?");
        alert.message += "\n\n" + T("This restarts %@: systemd ends every process of the service and starts it again.",
                                     outside_text::line(*answer.service));
        alert.confirmText = T("Restart");
        alert.restarts = true;
        return alert;
    }
    if (action_rules::restartsAgain(process, false)) {
        alert.title = T("Restart this process?");
        alert.confirmText = T("Restart");
        alert.restarts = true;
        return alert;
    }
    // Nothing would start it again, or nothing says what would: the restart
    // is a stop, and the alert says so instead of promising the process back.
    alert.title = T("Stop this process without restarting it?");
    if (answer.unanswered) {
        alert.message += "\n\n" + T("systemd did not answer whether this is the main process of %@, so a restart "
                                     "only stops it; systemd may still start it again.",
                                     outside_text::line(*answer.unanswered));
    } else {
        alert.message += "\n\n" + T("No job manager starts it again, so a restart only stops it.");
    }
    alert.confirmText = T("Stop");
    return alert;
}

}  // namespace quarn
