// What the settings page shows: its ten section headers and, per section,
// the texts, choices, switch states, enabled flags and tints, all derived
// from the model's published state, the stored menu-bar figure and the
// program's version. Widgets only lay these out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/HistoryOpenFailure.h"
#include "app/present/common/MenuBarMetric.h"
#include "app/present/common/Tint.h"
#include "kit/model/SelfStats.h"
#include "kit/text/L10n.h"

namespace quarn {

// The app's and the collector's own cost as the model publishes it.
struct SelfCostInput {
    std::optional<double> appCPU;           // percent of one core
    std::optional<double> agentCPU;         // percent of one core
    std::optional<uint64_t> appFootprint;   // bytes
    std::optional<uint64_t> agentFootprint; // bytes
    std::optional<SelfStats> stats;         // absent when the statistics read failed
};

// The collector status fields the page reads.
struct CollectorInput {
    bool running = false;            // the PID file's process answers
    std::optional<int32_t> pid;      // that PID
    std::optional<int64_t> lastFlush;// Unix seconds of the collector's last write
    std::optional<int64_t> lastStop; // Unix seconds of the collector's last clean stop
};

struct SettingsInput {
    AppLanguage language = AppLanguage::english;
    bool notificationsAuthorized = false;
    bool telemetryEnabled = true;
    bool crashReportsEnabled = true;
    bool telemetryService = true;             // the build names a service to send to
    bool updateFeed = true;                   // the build names an update feed to check
    std::optional<std::string> storedMetric;  // the text under QuarnMenuBarMetric; absent: never written
    std::optional<std::string> bundleVersion; // the program's version text; absent when unknown
    bool busy = false;                        // a collector install or removal from this page runs
    std::optional<SelfCostInput> selfUsage;   // absent before the first history refresh
    double sampleMs = 0;                      // wall-clock ms of the last live sample
    double sampleCPUMs = 0;                   // the app's own CPU ms of the last live sample
    std::optional<CollectorInput> agentStatus;
    int64_t dbSize = 0;                                    // bytes of the database file
    std::vector<std::pair<std::string, int64_t>> dbStats;  // (table, rows) in the store's order
    std::string databasePath;                              // where the history database lives
    std::optional<HistoryOpenFailure> historyFailure;      // the database could not be opened
    double now = 0;                                        // wall clock, Unix seconds
};

struct SettingsChoice {
    std::string label;
    bool selected = false;
};

struct SettingsButton {
    std::string text;
    std::string symbol;  // symbol name; empty: text only
    bool enabled = true;
};

struct LanguageSection {
    std::string label;                        // "Language"
    std::vector<SettingsChoice> choices;      // English, 简体中文, System
    std::string caption;
};

struct UpdatesSection {
    std::string versionLine;  // "Current version 1.2.3"
    std::string caption;
    std::string button;       // "Check for updates…"
};

struct PermissionsSection {
    std::string notificationsLabel;
    std::string notificationsStatus;  // "Enabled" or "Not enabled"
    bool showsEnable = false;         // the "Enable" button follows the status
    std::string enable;
    std::string caption;
};

struct PrivacySection {
    std::string telemetryLabel;
    bool telemetryOn = false;
    std::string crashReportsLabel;
    bool crashReportsOn = false;
    bool enabled = true;  // false in a build that sends nothing: both switches shown off
    std::string caption;
};

struct MenuBarSection {
    std::string label;                    // "Metric"
    std::vector<SettingsChoice> choices;  // in MenuBarMetric case order; none selected for an unknown stored text
    std::string caption;
};

struct SelfCostRow {
    std::string label;   // "Collector" or "Panel"
    std::string cpu;     // CPU text rule
    std::string memory;  // bytes, "—" when absent
    std::string detail;
    std::string help;    // hover help of the detail; empty: none
};

struct SelfCostSection {
    std::array<SelfCostRow, 2> rows;  // the collector first, then the panel
    std::string bridges;
    std::string database;
};

struct CollectorSection {
    bool running = false;
    Tint dot = Tint::orange;            // green while running
    std::string status;                 // "Running" or "Not running"
    std::optional<std::string> pid;     // "pid 123", not looked up
    std::optional<std::string> lastWrite;
    SettingsButton install;
    SettingsButton remove;
    SettingsButton openLog;
    SettingsButton openDataFolder;
    std::string caption;
};

struct DataSection {
    std::string databaseLabel;
    std::string databasePath;
    std::string sizeLabel;
    std::string size;
    std::string retentionLabel;
    std::string retention;
    std::vector<std::pair<std::string, std::string>> tables;  // (name, rows); empty hides the grid
    std::optional<std::string> failure;  // the history file could not be opened: which and why
};

struct AboutSection {
    std::string versionLabel;
    std::string version;
    std::string buildLabel;
    std::string build;  // fixed, not looked up
    std::string reload;
};

struct SettingsPage {
    std::array<std::string, 10> headers;
    LanguageSection language;
    UpdatesSection updates;
    PermissionsSection permissions;
    PrivacySection privacy;
    MenuBarSection menuBar;
    SelfCostSection selfCost;
    CollectorSection collector;
    DataSection data;
    std::array<std::string, 5> measurement;
    AboutSection about;
};

class SettingsPresenter {
public:
    static constexpr const char* updatesFallbackVersion = "0.0.0";
    static constexpr const char* aboutFallbackVersion = "0.1.0";
    static constexpr const char* buildText = "C++20 · Qt 6 Widgets · SQLite (WAL)";

    static SettingsPage present(const SettingsInput& input);

    // The language picker's label of a choice: the two language names stay
    // as they are in every language, "System" is looked up.
    static std::string languageLabel(AppLanguage language);
    // "—", "<0.01%" or "%.2f%%"; never looked up.
    static std::string cpuText(const std::optional<double>& percent);
    // The collector's interval when its statistics do not tell one, seconds.
    static constexpr double defaultTickInterval = 60;
    // Seconds between the collector's ticks as the tick line shows them:
    // whole seconds without decimals ("60"), else one decimal ("7.5").
    static std::string intervalText(const std::optional<double>& seconds);
    // "every 60 s, 12 ms CPU, 312 rows"; "every 60 s" without statistics;
    // one sentence when the statistics show that the collector wrote nothing.
    static std::string tickDetail(const std::optional<SelfCostInput>& usage);
    // The store holds no row and no tick figure of the collector.
    static bool recordedNothing(const SelfStats& stats);
    // "Database 48 MB, 123456 sample rows, about +24 MB/day (details kept
    // 14 days)."; only the size when the collector recorded nothing or the
    // history database cannot be opened, as there is no growth to tell.
    static std::string databaseLine(const std::optional<SelfCostInput>& usage, double now,
                                    bool historyUnreadable = false);
    // Running PID, or a last write less than 180 s before `now` and not
    // after it: the footer's rule (AgentFooterPresenter::agentRunning).
    static bool collectorRunning(const std::optional<CollectorInput>& status, double now);
};

}  // namespace quarn
