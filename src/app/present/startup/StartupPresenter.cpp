/*
 * Filters the startup inventory by the page's switches and search text, gathers the kept items
 * into one group per owner in a fixed order, and turns groups and items into header and row texts.
 * The group counts and the scope summary are computed from a group's items each time they are
 * asked for. Most texts taken from items go through outside_text::line. The row's raw path does
 * not; it stays the identity that item() matches against.
 */
#include "app/present/startup/StartupPresenter.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <set>

#include "app/present/common/OutsideText.h"
#include "app/present/common/TextSearch.h"
#include "kit/startup/StartupScope.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// macOS's own items are listed after every other owner.
constexpr const char* systemOwner = "macOS";

using text_search::containsIgnoringCase;

// An empty query keeps every item. Otherwise the whole query is one substring, looked for without
// regard to case in the label, program, owner and scope title. A match in any one of them keeps
// the item.
bool matchesQuery(const StartupItem& item, const std::string& query) {
    if (query.empty()) return true;
    const QString needle = QString::fromStdString(query);
    return containsIgnoringCase(item.label, needle) || containsIgnoringCase(item.program, needle) ||
           containsIgnoringCase(item.owner, needle) || containsIgnoringCase(item.scopeTitle(), needle);
}

}  // namespace

// groups uses this to order owners: an owner with any user-agent item comes before owners without
// one.
int StartupGroup::userAgentCount() const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const StartupItem& item) {
        return item.scope == StartupScope::userAgent;
    }));
}

// A group is third-party when at least one of its items is; an empty group is not.
bool StartupGroup::isThirdParty() const {
    return std::any_of(items.begin(), items.end(), [](const StartupItem& item) { return item.isThirdParty(); });
}

int StartupGroup::runningCount() const {
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const StartupItem& item) { return item.isRunning(); }));
}

int StartupGroup::disabledCount() const {
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const StartupItem& item) { return item.disabled; }));
}

// The set removes repeats and sorts, so items titled B, A, B give "A · B". An empty group gives an
// empty string.
std::string StartupGroup::scopeSummary() const {
    // std::set of UTF-8 texts orders by code point, not by locale.
    std::set<std::string> titles;
    for (const auto& item : items) titles.insert(item.scopeTitle());
    std::string joined;
    for (const auto& title : titles) {
        if (!joined.empty()) joined += " \u00B7 ";
        joined += title;
    }
    return joined;
}

// Keeps the input order and copies each kept item. Every switch that is on and the query must all
// pass. loginOnly drops items that do not run at load, and also those started on demand even when
// they run at load.
std::vector<StartupItem> StartupPresenter::filtered(const std::vector<StartupItem>& items,
                                                    const StartupFilter& filter) {
    std::vector<StartupItem> kept;
    for (const auto& item : items) {
        if (filter.thirdPartyOnly && !item.isThirdParty()) continue;
        if (filter.runningOnly && !item.isRunning()) continue;
        if (filter.loginOnly && (!item.runAtLoad || item.onDemand)) continue;
        if (!matchesQuery(item, filter.query)) continue;
        kept.push_back(item);
    }
    return kept;
}

// Groups are first built in the order their owners first occur. Items keep their filtered order
// inside each group. The owner lookup is a linear scan over the groups built so far.
std::vector<StartupGroup> StartupPresenter::groups(const std::vector<StartupItem>& filtered) {
    std::vector<StartupGroup> groups;
    for (const auto& item : filtered) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&item](const StartupGroup& group) { return group.owner == item.owner; });
        if (found == groups.end()) {
            groups.push_back({item.owner, {}});
            // found was end() before the push_back, so it is set again to the group just added.
            found = std::prev(groups.end());
        }
        found->items.push_back(item);
    }
    // Owner names are compared in the current default locale, ignoring case.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort keys in turn: every owner before macOS, then owners with a user agent first, then
    // third-party owners first, then names. Owners equal under the collator, such as "Foo" and
    // "foo", keep their first-seen order because the sort is stable.
    std::stable_sort(groups.begin(), groups.end(), [&collator](const StartupGroup& a, const StartupGroup& b) {
        const bool aSystem = a.owner == systemOwner;
        const bool bSystem = b.owner == systemOwner;
        // When exactly one side is macOS, a comes first only if b is macOS, so macOS always sinks
        // to the end.
        if (aSystem != bSystem) return bSystem;
        const bool aUser = a.userAgentCount() > 0;
        const bool bUser = b.userAgentCount() > 0;
        if (aUser != bUser) return aUser;
        const bool aThird = a.isThirdParty();
        const bool bThird = b.isThirdParty();
        if (aThird != bThird) return aThird;
        return collator.compare(QString::fromStdString(a.owner), QString::fromStdString(b.owner)) < 0;
    });
    return groups;
}

// The symbol and its tint follow the group's isThirdParty.
StartupGroupHeaderText StartupPresenter::header(const StartupGroup& group) {
    StartupGroupHeaderText header;
    const bool thirdParty = group.isThirdParty();
    header.symbol = thirdParty ? "app" : "gearshape";
    header.symbolTint = thirdParty ? Tint::teal : Tint::secondary;
    header.owner = outside_text::line(group.owner);
    header.count = countText(group.items.size());
    // running and disabled stay empty when their count is zero.
    if (const int running = group.runningCount(); running > 0) header.running = T("%d running", running);
    if (const int disabled = group.disabledCount(); disabled > 0) header.disabled = T("%d disabled", disabled);
    header.scopeSummary = group.scopeSummary();
    return header;
}

StartupRowText StartupPresenter::row(const StartupItem& item) {
    StartupRowText row;
    // path stays raw for identity, while shownPath is the same path made into one line for
    // drawing.
    row.path = item.path;
    row.shownPath = outside_text::line(item.path);
    const bool thirdParty = item.isThirdParty();
    row.symbol = thirdParty ? "app" : "gearshape";
    row.symbolTint = thirdParty ? Tint::teal : Tint::secondary;
    row.owner = outside_text::line(item.owner);
    row.label = outside_text::line(item.label);
    row.program = outside_text::line(item.program);
    row.scope = outside_text::line(item.scopeTitle());
    // The PID is a figure with a fixed token, the same in every language.
    row.pid = item.runningPID ? StartupText{"pid " + std::to_string(*item.runningPID), Tint::primary}
                              : StartupText{Fmt::emDash, Tint::tertiary};
    row.loginState = loginState(item);
    if (item.keepAlive) row.keepAliveBadge = T("Keep alive");
    row.keepAlive = item.keepAlive ? StartupText{T("Yes"), Tint::primary} : StartupText{T("No"), Tint::secondary};
    // Disabled items are dimmed in every row text, whatever their source.
    row.opacity = item.disabled ? 0.65 : 1.0;
    return row;
}

// The checks run in order. An item of another desktop shows "Not here" even when disabled.
// Disabled beats on demand. Every source other than a user unit then reads "Enabled". Only user
// units look at unitFileState: for example, "enabled-runtime" gives "Until reboot", an empty state
// gives an em dash in tertiary, and an unlisted word is shown as it stands, made into one line.
StartupText StartupPresenter::loginState(const StartupItem& item) {
    if (item.otherDesktop) return {T("Not here"), Tint::secondary};
    if (item.disabled) return {T("Disabled"), Tint::orange};
    // Started when another unit, a socket or D-Bus asks for it, not at login.
    if (item.onDemand) return {T("On demand"), Tint::secondary};
    if (item.source != StartupSource::userUnit) return {T("Enabled"), Tint::secondary};
    // Only a unit enabled in its own right has the switch its state suggests;
    // the others say what makes them start, and what they are.
    const std::string& state = item.unitFileState;
    if (state == "enabled") return {T("Enabled"), Tint::secondary};
    if (state == "indirect") return {T("Indirect"), Tint::secondary};
    if (state == "enabled-runtime") return {T("Until reboot"), Tint::secondary};
    if (state == "linked") return {T("Linked"), Tint::secondary};
    if (state == "linked-runtime") return {T("Temp. link"), Tint::secondary};
    if (state == "alias") return {T("Alias"), Tint::secondary};
    if (state == "generated") return {T("Generated"), Tint::secondary};
    if (state == "transient") return {T("Transient"), Tint::secondary};
    // A state systemd may add later is shown in its own word.
    if (state.empty()) return {Fmt::emDash, Tint::tertiary};
    return {outside_text::line(state), Tint::secondary};
}

// 1 gives "1 item"; 0 and 2 both use the plural form.
std::string StartupPresenter::countText(size_t count) {
    return count == 1 ? T("%d item", count) : T("%d items", count);
}
std::string StartupPresenter::title() { return T("Startup inventory"); }
std::string StartupPresenter::subtitle() {
    return T("Autostart entries and user services with a login switch can be disabled here; other items are "
             "read-only.");
}
std::string StartupPresenter::byAppTitle() { return T("By app"); }
std::string StartupPresenter::flatListTitle() { return T("Flat list"); }
std::string StartupPresenter::refreshHelp() { return T("Refresh"); }
std::string StartupPresenter::thirdPartyOnlyTitle() { return T("Third-party only"); }
std::string StartupPresenter::runningOnlyTitle() { return T("Running only"); }
// True when never loaded, or when the age is exactly staleSeconds or more. If `now` is earlier
// than loadedAt, the age is negative and nothing reloads.
bool StartupPresenter::loadsWhenShown(const std::optional<double>& loadedAt, double now) {
    return !loadedAt || now - *loadedAt >= staleSeconds;
}

std::string StartupPresenter::loginOnlyTitle() { return T("Starts at login only"); }
std::string StartupPresenter::reversibleNote() {
    return T("Disable is reversible: an entry in your own autostart folder hides an autostart item, systemctl --user "
             "disables a service; the system's files are never changed.");
}
std::string StartupPresenter::emptyTitle() { return T("No startup items"); }
std::string StartupPresenter::emptyMessage() { return T("No autostart entries or user services were found."); }
std::string StartupPresenter::searchPrompt() { return T("Search startup items"); }

std::vector<std::string> StartupPresenter::columnHeaders() {
    return {T("App"), T("Item"), T("Scope"), T("Running"), T("Login state"), T("Keep alive"), T("Path")};
}

// Linear search by exact path. It gives the first match when paths repeat, and null when path is
// absent or nothing matches. The pointer points into `items`, so it is valid only while that
// vector lives unchanged.
const StartupItem* StartupPresenter::item(const std::vector<StartupItem>& items,
                                          const std::optional<std::string>& path) {
    if (!path) return nullptr;
    for (const auto& candidate : items) {
        if (candidate.path == *path) return &candidate;
    }
    return nullptr;
}

}  // namespace quarn
