// The first-run sheet's frame until the first-run page exists: an empty
// window-modal sheet. Closing it ends the onboarding through the binding.
#pragma once

#include <QDialog>

namespace quarn {

class AppModel;

class OnboardingPlaceholder : public QDialog {
    Q_OBJECT

public:
    OnboardingPlaceholder(AppModel& model, QWidget* parent);
};

}  // namespace quarn
