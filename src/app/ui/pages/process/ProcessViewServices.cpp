/*
 * Wires the process views' services to the running machine and implements the time texts and the
 * service-restart lookup. restartedService answers from /proc alone when it can, and otherwise
 * through askManager. latestRestartedService wraps it so that only a view's newest request, with
 * its receiver still alive, reaches the answer. The time-of-day format is cached per thread.
 */
#include "app/ui/pages/process/ProcessViewServices.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <optional>

#include "app/model/AppModel.h"
#include "app/model/ModelActions.h"
#include "app/model/ModelServices.h"
#include "kit/text/L10n.h"
#include "platform/Clock.h"
#include "platform/Identity.h"

namespace quarn {

namespace {

QLocale interfaceLocale() { return L10n::isChinese() ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(); }

// The locale's short time format with seconds added when it has none.
QString timeWithSecondsFormat(const QLocale& locale) {
    // For example, a short format "h:mm AP" has no seconds, so ":ss" goes right after the minutes
    // to give "h:mm:ss AP". A format without "mm" falls back to the locale's long time format.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains('s')) return format;
    const auto minutes = format.indexOf("mm");
    if (minutes < 0) return locale.timeFormat(QLocale::LongFormat);
    format.insert(minutes + 2, ":ss");
    return format;
}

}  // namespace

std::string ProcessViewServices::localTimeOfDay(double unixSeconds) {
    // Asked on every live sample: the format is made once per language
    // and locale.
    struct Form {
        bool chinese = false;
        QLocale system;
        QLocale locale;
        QString format;
    };
    static thread_local std::optional<Form> form;
    // Rebuilt when the interface language flips or the system locale differs from the cached one;
    // otherwise the cached locale and format are reused.
    if (!form || form->chinese != L10n::isChinese() || form->system != QLocale()) {
        const QLocale locale = interfaceLocale();
        form = Form{L10n::isChinese(), QLocale(), locale, timeWithSecondsFormat(locale)};
    }
    // Kept to the millisecond: 12.3456 s becomes 12345 ms. Only the time of day is shown.
    const auto moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds * 1000));
    return form->locale.toString(moment.time(), form->format).toStdString();
}

std::string ProcessViewServices::localDateAndTime(int64_t unixSeconds) {
    // Nothing is cached here: the locale is read anew on each call, and whole seconds are used.
    const QLocale locale = interfaceLocale();
    const auto moment = QDateTime::fromSecsSinceEpoch(unixSeconds);
    return (locale.toString(moment.date(), QLocale::ShortFormat) + " " +
            locale.toString(moment.time(), QLocale::ShortFormat))
        .toStdString();
}

std::function<std::optional<std::string>(int32_t pid)> ProcessViewServices::userServiceCheck(
    const AppModel& model) {
    const auto controller = model.services().processes;
    // Without a process controller the function is empty, so userService() gives no service for
    // any PID.
    if (!controller) return {};
    return [controller](int32_t pid) { return controller->userService(pid); };
}

std::function<void(const EnrichedProcess&, QObject*, ServiceAnswer)> ProcessViewServices::managerCheck(
    AppModel& model) {
    return [model = &model](const EnrichedProcess& process, QObject* receiver, ServiceAnswer answer) {
        model->actions().restartedService(process, receiver, std::move(answer));
    };
}

void ProcessViewServices::restartedService(const EnrichedProcess& process, QObject* receiver,
                                           ServiceAnswer answer) const {
    if (!answer) return;
    // Three outcomes. With no /proc service, an empty restart is answered at once. With no
    // askManager, the answer holds the /proc service and an empty second field. Otherwise the
    // manager answers later. A null answer does nothing at all.
    auto service = userService(process.pid());
    if (!service) return answer({});
    if (!askManager) return answer({std::move(service), std::nullopt});
    askManager(process, receiver, std::move(answer));
}

void ProcessViewServices::latestRestartedService(const EnrichedProcess& process, QObject* receiver,
                                                 LatestRequest& requests, ServiceAnswer answer) const {
    if (!answer || receiver == nullptr) return;
    // Each call begins a newer request. If menus are asked for with requests A then B, A's late
    // answer fails isCurrent and is dropped.
    const uint64_t request = requests.begin();
    // Tracks the receiver, so an answer arriving after it is destroyed is dropped before the
    // captured `requests` reference is used.
    QPointer<QObject> alive(receiver);
    restartedService(process, receiver,
                     [alive, &requests, request, answer = std::move(answer)](ServiceRestart found) {
                         // `requests` goes with `receiver`.
                         if (!alive || !requests.isCurrent(request)) return;
                         answer(std::move(found));
                     });
}

ProcessViewServices ProcessViewServices::system(AppModel& model) {
    ProcessViewServices services;
    const auto controller = model.services().processes;
    // With a process controller, manageability is its verdict; without one, the system-wide check
    // is used.
    if (controller) {
        services.canManage = [controller](const ProcessSample& s) { return controller->canManage(s); };
    } else {
        services.canManage = systemManageCheck();
    }
    services.inUserService = userServiceCheck(model);
    services.askManager = managerCheck(model);
    services.facts = ProcessFactsPort::system();
    services.desktop = DesktopServices::system();
    const auto clock = model.services().clock;
    if (clock) {
        services.now = [clock] { return clock->now(); };
    } else {
        // Fallback clock: milliseconds divided by 1000, so 2500 ms gives 2.5 s.
        services.now = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    }
    services.ownUID = Identity::system().effectiveUserID();
    services.timeOfDay = &localTimeOfDay;
    services.dateAndTime = &localDateAndTime;
    return services;
}

}  // namespace quarn
