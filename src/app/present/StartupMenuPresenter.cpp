/*
 * Turns a startup item into its menu entries, a pending request carrying a fresh identifier, and
 * the confirmation alert for that request. Only user agents get request entries; every other scope
 * gets a read-only note instead. A chosen request goes through request(), and confirmation() then
 * words the alert by the request's kind.
 */
#include "app/present/StartupMenuPresenter.h"

#include <QUuid>

#include "kit/text/L10n.h"

namespace quarn {

std::vector<StartupMenuEntry> StartupMenuPresenter::menu(const StartupItem& item) {
    using Type = StartupMenuEntry::Type;
    using Kind = PendingStartupAction::Kind;
    std::vector<StartupMenuEntry> entries;
    switch (item.scope) {
        case StartupScope::systemAgent:
        case StartupScope::systemDaemon:
            entries.push_back({Type::note, T("System item — read-only"), std::nullopt});
            break;
        case StartupScope::globalAgent:
        case StartupScope::daemon:
            entries.push_back({Type::note, T("Requires administrator — read-only in Quarn"), std::nullopt});
            break;
        // Example: a running, enabled user agent gets Disable at login, Quit now and Disable and
        // quit. A running, disabled one gets Enable at login and Quit now. One that is not running
        // gets only the enable or disable entry.
        case StartupScope::userAgent:
            if (item.disabled) {
                entries.push_back({Type::request, T("Enable at login…"), Kind::enable});
            } else {
                entries.push_back({Type::request, T("Disable at login…"), Kind::disable});
            }
            if (item.runningPID) {
                entries.push_back({Type::request, T("Quit now"), Kind::quit});
                if (!item.disabled) entries.push_back({Type::request, T("Disable and quit"), Kind::disableAndQuit});
            }
            break;
    }
    // Every scope ends with a separator, reveal and copy-label entries, so read-only items still
    // offer these.
    entries.push_back({Type::separator, {}, std::nullopt});
    entries.push_back({Type::reveal, T("Show in File Manager"), std::nullopt});
    entries.push_back({Type::copyLabel, T("Copy label"), std::nullopt});
    return entries;
}

PendingStartupAction StartupMenuPresenter::request(const StartupItem& item, PendingStartupAction::Kind kind) {
    // The identifier is a new random UUID, written without braces, so two requests for the same
    // item and kind still differ.
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), item, kind};
}

StartupConfirmation StartupMenuPresenter::confirmation(const PendingStartupAction& pending) {
    using Kind = PendingStartupAction::Kind;
    const std::string& label = pending.item.label;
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
            alert.message = T("%@ will be loaded by launchd again. If it uses RunAtLoad, it may start now.", label);
            alert.confirmTitle = T("Enable");
            // Only enable sets destructive explicitly to false. The other kinds keep whatever
            // value StartupConfirmation starts with.
            alert.destructive = false;
            break;
        case Kind::quit:
            alert.title = T("Quit now?");
            // Quitting a KeepAlive item warns that it may come back and points the user to Disable
            // and quit.
            alert.message = pending.item.keepAlive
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
