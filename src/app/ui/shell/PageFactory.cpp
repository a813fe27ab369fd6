/*
 * Maps each Tab value to a newly allocated page, and builds the first-run sheet as an
 * OnboardingView. The parent passed in owns the result through Qt's parent-child ownership.
 * MainWindow deletes the old page itself before it asks for the next one.
 */
#include "app/ui/shell/PageFactory.h"

#include <QDialog>

#include "app/ui/pages/onboarding/OnboardingView.h"
#include "app/ui/pages/disk/DiskView.h"
#include "app/ui/pages/growth/GrowthView.h"
#include "app/ui/pages/hierarchy/HierarchyView.h"
#include "app/ui/pages/suspicious/SuspiciousView.h"
#include "app/ui/pages/input/InputHealthView.h"
#include "app/ui/pages/startup/StartupView.h"
#include "app/ui/pages/now/NowView.h"
#include "app/ui/pages/settings/SettingsView.h"
#include "app/ui/pages/thermal/ThermalView.h"
#include "app/ui/pages/timeline/TimelineView.h"

namespace quarn {

QWidget* makePage(Tab tab, AppModel& model, QWidget* parent) {
    switch (tab) {
        case Tab::now: return new NowView(model, parent);
        case Tab::hierarchy: return new HierarchyView(model, parent);
        // The growth page takes further settings besides the model, and they are passed here as
        // fixed values.
        case Tab::growth: return new GrowthView(model, {1, 3, 7, 14, 30}, 1800, parent);
        case Tab::suspicious: return new SuspiciousView(model, parent);
        case Tab::input: return new InputHealthView(model, parent);
        case Tab::thermal: return new ThermalView(model, parent);
        case Tab::timeline: return new TimelineView(model, parent);
        case Tab::startup: return new StartupView(model, parent);
        case Tab::disk: return new DiskView(model, parent);
        case Tab::settings: return new SettingsView(model, parent);
    }
    // Only a value outside the enumeration lands here.
    return new QWidget(parent);
}

// The concrete onboarding view is handed back as a QDialog, which MainWindow makes window-modal
// and delete-on-close.
QDialog* makeOnboardingSheet(AppModel& model, QWidget* parent) { return new OnboardingView(model, parent); }

}  // namespace quarn
