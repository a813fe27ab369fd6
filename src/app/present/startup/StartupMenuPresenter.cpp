#include "app/present/startup/StartupMenuPresenter.h"

#include <QUuid>

#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

// Whether the item's running process can be quit from here: that of an
// item whose start at login is switched here, and that of any running item
// of the user's own whose start cannot be. An autostart entry is started by
// the user's own session wherever its file lives; a service is the user's
// own when its unit is (the others are the system's or the administrator's).
bool quitsNow(const StartupItem& item) {
    if (!item.runningPID) return false;
    if (item.canManage()) return true;
    switch (item.source) {
        case StartupSource::autostart: return true;
        case StartupSource::userUnit: return item.scope == StartupScope::userAgent;
        case StartupSource::launchd: return false;
    }
    return false;
}

}  // namespace

std::vector<StartupMenuEntry> StartupMenuPresenter::menu(const StartupItem& item) {
    using Type = StartupMenuEntry::Type;
    using Kind = PendingStartupAction::Kind;
    std::vector<StartupMenuEntry> entries;
    if (item.canManage()) {
        if (item.disabled) {
            entries.push_back({Type::request, T("Enable at login…"), Kind::enable});
        } else {
            entries.push_back({Type::request, T("Disable at login…"), Kind::disable});
        }
    } else if (item.otherDesktop) {
        entries.push_back({Type::note, T("Not started in this desktop — no login switch in Quarn"), std::nullopt});
    } else {
        switch (item.scope) {
            case StartupScope::systemAgent:
            case StartupScope::systemDaemon:
                entries.push_back({Type::note, T("System item — read-only"), std::nullopt});
                break;
            case StartupScope::globalAgent:
            case StartupScope::daemon:
                entries.push_back({Type::note, T("Requires administrator — read-only in Quarn"), std::nullopt});
                break;
            case StartupScope::userAgent:
                // A service of the user's own that is static, masked, indirect or linked.
                entries.push_back({Type::note, T("No login switch in Quarn"), std::nullopt});
                break;
        }
    }
    if (quitsNow(item)) entries.push_back({Type::request, T("Quit now"), Kind::quit});
    if (item.canManage() && item.runningPID && !item.disabled) {
        entries.push_back({Type::request, T("Disable and quit"), Kind::disableAndQuit});
    }
    entries.push_back({Type::separator, {}, std::nullopt});
    entries.push_back({Type::reveal, T("Show in File Manager"), std::nullopt});
    entries.push_back({Type::copyLabel, T("Copy label"), std::nullopt});
    return entries;
}

PendingStartupAction StartupMenuPresenter::request(const StartupItem& item, PendingStartupAction::Kind kind) {
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), item, kind};
}

StartupConfirmation StartupMenuPresenter::confirmation(const PendingStartupAction& pending) {
    using Kind = PendingStartupAction::Kind;
    // The label comes from a property list: one line, as typed.
    const std::string label = outside_text::line(pending.item.label);
    StartupConfirmation alert;
    alert.cancelTitle = T("Cancel");
    switch (pending.kind) {
        case Kind::disable:
            alert.title = T("Disable at login?");
            alert.message = T("%@ will not load at login. This is reversible from this page.", label);
            alert.confirmTitle = T("Disable");
            break;
        case Kind::enable:
            alert.title = T("Enable at login?");
            // Only launchd loads an item again at once; the others start at the next login.
            alert.message = pending.item.source == StartupSource::launchd
                                ? T("%@ will be loaded by launchd again. If it uses RunAtLoad, it may start now.", label)
                                : T("%@ will start again at the next login.", label);
            alert.confirmTitle = T("Enable");
            alert.destructive = false;
            break;
        case Kind::quit:
            alert.title = T("Quit now?");
            // A service is stopped through its manager, which then does not restart it.
            alert.message = pending.item.keepAlive && pending.item.source != StartupSource::userUnit
                                ? T("%@ has KeepAlive; launchd may start it again. Use Disable and quit to stop it for "
                                    "good.",
                                    label)
                                : T("Stop %@ now?", label);
            alert.confirmTitle = T("Quit");
            break;
        case Kind::disableAndQuit:
            alert.title = T("Disable and quit?");
            alert.message = T("%@ will be disabled at login and its current process will be stopped.", label);
            alert.confirmTitle = T("Disable and quit");
            break;
    }
    return alert;
}

}  // namespace quarn
