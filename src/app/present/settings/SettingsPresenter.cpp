/*
 * Turns one SettingsInput into the settings page. present() fills the headers and ten sections in
 * a fixed order, each built by a helper from its share of the input. The figures go through static
 * SettingsPresenter methods: cpuText and intervalText format numbers, while tickDetail and
 * databaseLine describe the collector's recorded costs. Both of those consult recordedNothing, so
 * an empty database quiets them together. collectorRunning takes its answer from the footer
 * presenter, and growth per day is measured on a clock fixed at input.now.
 */
#include "app/present/settings/SettingsPresenter.h"

#include <cmath>

#include "app/present/shell/AgentFooterPresenter.h"
#include "app/present/common/HistoryFailurePresenter.h"
#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/TextFormat.h"
#include "platform/Clock.h"

namespace quarn {
namespace {

// A clock that stands still at the page's "now", so the growth per day is
// measured at the same instant as every other figure on the page.
class StillClock final : public Clock {
public:
    // Only now() carries a value; the other readings are zero and sleep returns at once, so
    // nothing that reads this clock waits.
    explicit StillClock(double now) : now_(now) {}
    uint64_t uptimeNanoseconds() const override { return 0; }
    double now() const override { return now_; }
    void sleep(double) const override {}
    uint64_t processCPUNanoseconds() const override { return 0; }
    uint64_t childrenCPUNanoseconds() const override { return 0; }

private:
    double now_;
};

// Formats one argument with the pattern as given, not looked up through T.
std::string plain(std::string_view format, const FormatArg& argument) {
    const FormatArg arguments[] = {argument};
    return formatText(format, arguments);
}

// Byte counts above INT64_MAX are clamped before the signed cast so they cannot turn negative;
// UINT64_MAX is passed as INT64_MAX. An absent value reaches Fmt::bytes as absent.
std::string memoryText(const std::optional<uint64_t>& bytes) {
    if (!bytes) return Fmt::bytes(std::nullopt);
    return Fmt::bytes(static_cast<int64_t>(std::min<uint64_t>(*bytes, INT64_MAX)));
}

LanguageSection languageSection(AppLanguage current) {
    LanguageSection section;
    section.label = T("Language");
    // One choice per language case, in allCases order, with only the current one marked.
    for (AppLanguage language : app_language::allCases) {
        section.choices.push_back({SettingsPresenter::languageLabel(language), language == current});
    }
    section.caption = T("English is the default. Switching rebuilds the window; no restart needed.");
    return section;
}

UpdatesSection updatesSection(const std::optional<std::string>& bundleVersion, bool updateFeed) {
    // Without a bundle version, the fixed fallback stands in.
    const std::string version =
        bundleVersion ? *bundleVersion : std::string(SettingsPresenter::updatesFallbackVersion);
    // A build without a feed has nowhere to look: the caption says so, as the check does.
    const std::string caption =
        updateFeed ? T("Quarn looks for a newer version only when you check, in the update feed this build is "
                       "configured with. It never downloads or installs anything.")
                   : T("This build has no update feed, so Quarn never looks for a newer version. It never downloads "
                       "or installs anything.");
    return {T("Current version %@", version), caption, T("Check for updates…")};
}

PermissionsSection permissionsSection(bool authorized) {
    PermissionsSection section;
    section.notificationsLabel = T("Notifications");
    section.notificationsStatus = authorized ? T("Enabled") : T("Not enabled");
    // The enable button is offered only while notifications are not authorized.
    section.showsEnable = !authorized;
    section.enable = T("Enable");
    // The desktop has no Full Disk Access pane to point to, so the page has no such row.
    section.caption = T(
        "Quarn does not need admin rights. Process data is read as your user; the collector is a login service of "
        "your user.");
    return section;
}

PrivacySection privacySection(const SettingsInput& input) {
    // A build without a service has nothing to switch: it says so, and the
    // switches stay off whatever is stored.
    if (!input.telemetryService) {
        // Both switches read false whatever is stored; the fifth field is false here and true in
        // the return below.
        return {T("Send anonymous install counts"), false, T("Send crash reports"), false, false,
                T("This build sends nothing: it was built without a service for install counts and crash reports.")};
    }
    return {T("Send anonymous install counts"), input.telemetryEnabled, T("Send crash reports"),
            input.crashReportsEnabled, true,
            T("Install counts send a random ID, version and operating system version. Crash reports send a stack "
              "trace and app version. Quarn never uploads process names, paths, window titles or disk contents.")};
}

MenuBarSection menuBarSection(const std::optional<std::string>& stored) {
    // An absent value reads as the default; an unknown stored text selects nothing.
    const std::optional<MenuBarMetric> selected =
        stored ? menu_bar_metric::fromRaw(*stored) : std::optional<MenuBarMetric>(MenuBarMetric::memory);
    MenuBarSection section;
    section.label = T("Metric");
    for (MenuBarMetric metric : menu_bar_metric::allCases) {
        // An unknown stored text gives an empty optional, which compares unequal to every metric,
        // so no choice is marked.
        section.choices.push_back({menu_bar_metric::label(metric), selected == metric});
    }
    section.caption = T("Choose what the number in the status icon shows.");
    return section;
}

SelfCostSection selfCostSection(const SettingsInput& input) {
    const std::optional<SelfCostInput>& usage = input.selfUsage;
    SelfCostSection section;
    // Without self usage, every figure reaches its formatter as absent: cpuText gives "—" and
    // tickDetail falls back to the default interval.
    section.rows[0] = {T("Collector"), SettingsPresenter::cpuText(usage ? usage->agentCPU : std::nullopt),
                       memoryText(usage ? usage->agentFootprint : std::nullopt),
                       SettingsPresenter::tickDetail(usage), {}};
    // The panel's detail uses input.sampleCPUMs and input.sampleMs rather than the stored stats,
    // rounded to whole milliseconds by %.0f.
    section.rows[1] = {T("Panel"), SettingsPresenter::cpuText(usage ? usage->appCPU : std::nullopt),
                       memoryText(usage ? usage->appFootprint : std::nullopt),
                       T("every 2 s, %.0f ms CPU per sample", input.sampleCPUMs),
                       T("Wall clock %.0f ms; the rest is waiting for the scheduler", input.sampleMs)};
    section.bridges =
        T("The ps bridge is counted separately: ps runs only while some process's /proc files cannot be read, at "
          "most every 20 s and a few tens of ms of CPU each; where every process can be read it never runs.");
    // Only whether a history failure exists matters here; its text goes to the Data section.
    section.database = SettingsPresenter::databaseLine(usage, input.now, input.historyFailure.has_value());
    return section;
}

CollectorSection collectorSection(const SettingsInput& input) {
    CollectorSection section;
    section.running = SettingsPresenter::collectorRunning(input.agentStatus, input.now);
    section.dot = section.running ? Tint::green : Tint::orange;
    section.status = section.running ? T("Running") : T("Not running");
    // The pid and last-write lines are set only when the status carries them; otherwise they stay
    // absent.
    if (input.agentStatus && input.agentStatus->pid) {
        section.pid = plain("pid %d", static_cast<int64_t>(*input.agentStatus->pid));
    }
    if (input.agentStatus && input.agentStatus->lastFlush) {
        section.lastWrite = T("Last write %@", Fmt::relative(*input.agentStatus->lastFlush, input.now));
    }
    // Only this page's own operation disables the pair; installed or running does not matter.
    section.install = {T("Install and start"), "play.circle", !input.busy};
    section.remove = {T("Stop and remove"), "stop.circle", !input.busy};
    section.openLog = {T("Open log"), {}, true};
    section.openDataFolder = {T("Open data folder"), {}, true};
    section.caption =
        T("The collector is a login service (a systemd user unit or an autostart entry); it keeps recording when "
          "Quarn is closed. It only reads process data, never touches the network.");
    return section;
}

DataSection dataSection(const SettingsInput& input) {
    DataSection section;
    section.databaseLabel = T("Database");
    section.databasePath = outside_text::line(input.databasePath);
    section.sizeLabel = T("Size");
    section.size = Fmt::bytes(input.dbSize);
    section.retentionLabel = T("Retention");
    section.retention = T("details 14 days · hourly 180 days · daily snapshots forever");
    // One row per table in the order dbStats gives, each count formatted as a plain integer.
    for (const auto& [table, rows] : input.dbStats) section.tables.emplace_back(table, plain("%lld", rows));
    if (input.historyFailure) section.failure = HistoryFailurePresenter::failureText(*input.historyFailure);
    return section;
}

// Fixed text; nothing in the input changes these five lines.
std::array<std::string, 5> measurementLines() {
    return {T("• Memory is the footprint: anonymous resident plus swapped-out memory (RssAnon + VmSwap), never "
              "plain RSS; memory that forks share is counted once, by each one's proportional share."),
            T("• Footprint and CPU come from /proc for every process whose files can be read, other users' "
              "included; only where they cannot be read does ps fill in, marked ≈ or ~."),
            T("• Figures that ps fills in are refreshed every 20 seconds, so they can lag the live value; their CPU is "
              "ps's average over each process's life."),
            T("• Quarn asks for no privileges: it reads only what your user can read."),
            T("• Stopping processes only touches the current user's processes; critical system processes are "
              "refused.")};
}

AboutSection aboutSection(const std::optional<std::string>& bundleVersion) {
    return {T("Version"), bundleVersion ? *bundleVersion : std::string(SettingsPresenter::aboutFallbackVersion),
            T("Build"), SettingsPresenter::buildText, T("Reload history")};
}

}  // namespace

SettingsPage SettingsPresenter::present(const SettingsInput& input) {
    SettingsPage page;
    // Ten headers, in the same order as the sections filled below.
    page.headers = {T("Language"),  T("Updates"),   T("Permissions"), T("Privacy"),
                    T("Status icon"), T("Self cost"), T("Collector"), T("Data"),
                    T("Measurement and permissions"), T("About")};
    page.language = languageSection(input.language);
    page.updates = updatesSection(input.bundleVersion, input.updateFeed);
    page.permissions = permissionsSection(input.notificationsAuthorized);
    page.privacy = privacySection(input);
    page.menuBar = menuBarSection(input.storedMetric);
    page.selfCost = selfCostSection(input);
    page.collector = collectorSection(input);
    page.data = dataSection(input);
    page.measurement = measurementLines();
    page.about = aboutSection(input.bundleVersion);
    return page;
}

// The two named languages are written in their own script and never looked up; only "System" is
// translated. The line after the switch covers a value outside the enumerators.
std::string SettingsPresenter::languageLabel(AppLanguage language) {
    switch (language) {
        case AppLanguage::english: return "English";
        case AppLanguage::chinese: return "简体中文";
        case AppLanguage::system: return T("System");
    }
    return "English";
}

// Absent, NaN and infinite values give a dash. A positive value under 0.005, which %.2f would
// print as 0.00, gives "<0.01%" so a tiny cost does not read as none. 1.5 gives "1.50%".
std::string SettingsPresenter::cpuText(const std::optional<double>& percent) {
    if (!percent || !std::isfinite(*percent)) return "—";
    if (*percent > 0 && *percent < 0.005) return "<0.01%";
    return plain("%.2f%%", *percent);
}

// Rounds to tenths and drops a zero decimal: 2 gives "2", and 1.25 gives round(12.5)/10 = 1.3,
// shown as "1.3". Absent, non-finite or non-positive input falls back to defaultTickInterval; a
// tiny positive value like 0.04 rounds to "0".
std::string SettingsPresenter::intervalText(const std::optional<double>& seconds) {
    const double interval = seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : defaultTickInterval;
    const double tenths = std::round(interval * 10) / 10;
    if (tenths == std::round(tenths)) return plain("%lld", static_cast<int64_t>(tenths));
    return plain("%.1f", tenths);
}

std::string SettingsPresenter::tickDetail(const std::optional<SelfCostInput>& usage) {
    // The collector stores the interval it runs at; a database it has not
    // written yet tells none, and the collector's default stands in.
    if (!usage || !usage->stats) return T("every %@ s", intervalText(std::nullopt));
    const SelfStats& stats = *usage->stats;
    // Said once here rather than as a row of dashes.
    if (recordedNothing(stats)) return T("The collector has recorded nothing yet.");
    // The CPU median is preferred; without it, the wall-clock median is used and is still labelled
    // as CPU in the text below.
    const std::optional<double> tick = stats.tickCPUMsMedian ? stats.tickCPUMsMedian : stats.tickMsMedian;
    const std::string cpu = tick ? plain("%.0f ms", *tick) : "—";
    std::string rows = "—";
    // A count of 1 takes the singular form; an absent count leaves the dash.
    if (const auto count = stats.samplesLast) rows = *count == 1 ? T("%d row", *count) : T("%d rows", *count);
    return T("every %@ s, %@ CPU, %@", intervalText(stats.tickInterval), cpu, rows);
}

// Without stats, size, rows and growth are all 0, and with a readable history this still gives the
// long form with zero figures. The short form is used only when the history is unreadable or the
// stats show nothing recorded.
std::string SettingsPresenter::databaseLine(const std::optional<SelfCostInput>& usage, double now,
                                            bool historyUnreadable) {
    const std::optional<SelfStats>& stats = usage ? usage->stats : std::nullopt;
    const int64_t size = stats ? stats->dbSize : 0;
    const int64_t rows = stats ? stats->sampleRows : 0;
    const int64_t perDay = stats ? stats->bytesPerDay(StillClock(now)) : 0;
    // No rows give no growth to tell; the collector's row already says why.
    // A database that cannot be opened tells none either; the Data section
    // says what is wrong with it.
    if (historyUnreadable || (stats && recordedNothing(*stats))) {
        return T("Database %@ (details kept 14 days).", Fmt::bytes(size));
    }
    return T("Database %@, %d sample rows, about +%@/day (details kept 14 days).", Fmt::bytes(size), rows,
             Fmt::bytes(perDay));
}

// True only when every counter is zero and every optional reading is absent; one row or one flush
// time makes it false.
bool SettingsPresenter::recordedNothing(const SelfStats& stats) {
    return stats.sampleRows == 0 && stats.instanceRows == 0 && stats.machineRows == 0 && !stats.lastFlush &&
           !stats.samplesLast && !stats.tickMsMedian && !stats.tickCPUMsMedian;
}

bool SettingsPresenter::collectorRunning(const std::optional<CollectorInput>& status, double now) {
    // No status at all counts as not running.
    if (!status) return false;
    // The footer's rule, so the window, the panel and this page agree.
    return AgentFooterPresenter::agentRunning(status->running, status->lastFlush, now, status->lastStop);
}

}  // namespace quarn
