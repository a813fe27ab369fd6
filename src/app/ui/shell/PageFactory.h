// The one place that builds a page for a tab. The window calls it on every
// tab change, so a page's own state starts afresh each time it is shown.
// Pages are QWidget subclasses built as `View(AppModel& model, QWidget* parent)`.
#pragma once

#include "app/present/shell/Tab.h"

class QDialog;
class QWidget;

namespace quarn {

class AppModel;

QWidget* makePage(Tab tab, AppModel& model, QWidget* parent);

// The first-run sheet shown while the model's showOnboarding is true. The
// sheet sets showOnboarding to false itself when the user finishes it.
QDialog* makeOnboardingSheet(AppModel& model, QWidget* parent);

}  // namespace quarn
