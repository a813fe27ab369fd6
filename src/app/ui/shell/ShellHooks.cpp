/*
 * Builds the hooks the running program uses: page and sheet factories that forward to PageFactory,
 * delays through a Qt single-shot timer on the calling thread's event loop, and the system clock.
 */
#include "app/ui/shell/ShellHooks.h"

#include <QTimer>

#include "app/ui/shell/PageFactory.h"
#include "platform/Clock.h"

namespace quarn {

ShellHooks ShellHooks::standard() {
    ShellHooks hooks;
    hooks.makePage = [](Tab tab, AppModel& model, QWidget* parent) { return quarn::makePage(tab, model, parent); };
    hooks.makeOnboarding = [](AppModel& model, QWidget* parent) { return makeOnboardingSheet(model, parent); };
    hooks.defer = [](int ms, std::function<void()> job) { QTimer::singleShot(ms, std::move(job)); };
    hooks.now = [] { return Clock::system().now(); };
    return hooks;
}

}  // namespace quarn
