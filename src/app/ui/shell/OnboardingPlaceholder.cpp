/*
 * Shows a first-run sheet that holds only a Skip button, pushed to the bottom by a stretch.
 */
#include "app/ui/shell/OnboardingPlaceholder.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/text/L10n.h"

namespace quarn {

OnboardingPlaceholder::OnboardingPlaceholder(AppModel&, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Quarn"));
    setMinimumSize(520, 360);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    // Skip rejects the dialog, which emits finished, and MainWindow's finished handler then turns
    // showOnboarding off.
    buttons->addButton(QString::fromStdString(T("Skip")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

}  // namespace quarn
