// The alert that confirms stopping or restarting one process: the
// destructive button first, "Cancel" the default and Escape button.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "app/present/process/ProcessConfirmation.h"

namespace quarn {

class AppModel;

class ProcessConfirmAlert {
public:
    // Opens a window-modal alert over `parent` holding a copy of `process`;
    // `onConfirm` gets that copy when the destructive button is pressed,
    // and whether that button restarts it (false: it only stops it, as the
    // alert then says).
    // `answer`: what a restart does to the process's service, as its
    // manager answered (ProcessConfirmation::make).
    static QMessageBox* open(QWidget* parent, const EnrichedProcess& process, bool restart,
                             const ServiceRestart& answer,
                             std::function<void(const EnrichedProcess&, bool restart)> onConfirm);
    // The alert of `process` over `parent` whose destructive button stops
    // or restarts it through the model's actions, in place of the alert
    // `shown` holds (closed first, if still open); `shown` then holds it.
    static void reopen(QPointer<QMessageBox>& shown, QWidget* parent, AppModel& model, const EnrichedProcess& process,
                       bool restart, const ServiceRestart& answer);
    // An alert of any texts, the same buttons; `onConfirm` runs on the destructive button.
    static QMessageBox* openTexts(QWidget* parent, const std::string& title, const std::string& message,
                                  const std::string& confirmText, const std::string& cancelText,
                                  std::function<void()> onConfirm);
};

}  // namespace quarn
