/*
 * Builds window-modal warning boxes that delete themselves on close. Each has a destructive
 * confirm button and a cancel button that is both the default and the Escape button, so Enter and
 * Escape cancel. open turns a process into texts through ProcessConfirmation. reopen replaces an
 * alert that may still be showing with one that terminates through the model.
 */
#include "app/ui/pages/process/ProcessConfirmAlert.h"

#include <QLabel>
#include <QPushButton>

#include "app/model/AppModel.h"
#include "app/model/ModelActions.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"

namespace quarn {

QMessageBox* ProcessConfirmAlert::openTexts(QWidget* parent, const std::string& title, const std::string& message,
                                            const std::string& confirmText, const std::string& cancelText,
                                            std::function<void()> onConfirm) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(q(title));
    box->setInformativeText(q(message));
    // Both name processes: drawn as typed, so a name cannot restyle the
    // alert or hide the path under it.
    showPlainTexts(*box);
    // The title reads as a heading over the message, as alerts do elsewhere.
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
        QFont heading = label->font();
        heading.setBold(true);
        label->setFont(heading);
    }
    QPushButton* confirm = box->addButton(q(confirmText), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(q(cancelText), QMessageBox::RejectRole);
    confirm->setObjectName("confirm");
    cancel->setObjectName("cancel");
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Every button emits buttonClicked; only the confirm button runs onConfirm, and an empty
    // function is skipped.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [confirm, onConfirm](QAbstractButton* button) {
        if (button == confirm && onConfirm) onConfirm();
    });
    box->open();
    return box;
}

QMessageBox* ProcessConfirmAlert::open(QWidget* parent, const EnrichedProcess& process, bool restart,
                                       const ServiceRestart& answer,
                                       std::function<void(const EnrichedProcess&, bool restart)> onConfirm) {
    const auto texts = ProcessConfirmation::make(process, restart, answer);
    return openTexts(parent, texts.title, texts.message, texts.confirmText, texts.cancelText,
                     [process, restarts = texts.restarts, onConfirm = std::move(onConfirm)] {
                         if (onConfirm) onConfirm(process, restarts);
                     });
}

void ProcessConfirmAlert::reopen(QPointer<QMessageBox>& shown, QWidget* parent, AppModel& model,
                                 const EnrichedProcess& process, bool restart, const ServiceRestart& answer) {
    if (shown) shown->close();
    // The lambda outlives this call, so it keeps a pointer to the model, which must still exist
    // when confirm is pressed.
    AppModel* target = &model;
    shown = open(parent, process, restart, answer, [target](const EnrichedProcess& chosen, bool restarts) {
        target->actions().terminate(chosen, restarts);
    });
}

}  // namespace quarn
