// What the main window builds and how it waits and tells time; the program
// passes the real ones, tests pass their own to count and step through.
#pragma once

#include <functional>

#include "app/present/shell/MenuCommandsPresenter.h"
#include "app/present/shell/Tab.h"

class QDialog;
class QWidget;

namespace quarn {

class AppModel;

struct ShellHooks {
    // Builds the page of a tab (PageFactory's makePage).
    std::function<QWidget*(Tab, AppModel&, QWidget*)> makePage;
    // Builds the first-run sheet (PageFactory's makeOnboardingSheet).
    std::function<QDialog*(AppModel&, QWidget*)> makeOnboarding;
    // Runs a job on the GUI thread after a delay in milliseconds.
    std::function<void(int, std::function<void()>)> defer;
    // Wall clock, Unix seconds.
    std::function<double()> now;

    // The program's hooks: the page factory, Qt timers, the system clock.
    static ShellHooks standard();
};

}  // namespace quarn
