// The settings page: one scrolling form of ten grouped sections (language,
// updates, permissions, privacy, status icon, self cost, collector, data,
// measurement, about). Every text comes from SettingsPresenter and is set
// again whenever the model publishes a change the page shows, so a
// language switch re-renders it at once. Each showing asks the model for a
// history refresh.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "app/present/settings/SettingsPresenter.h"
#include "app/ui/pages/settings/SettingsViewServices.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarn {

class AppModel;
class SegmentedPicker;
class StatusDot;
class TintedLabel;

class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);
    SettingsView(AppModel& model, SettingsViewServices services, QWidget* parent = nullptr);

    // True while a collector install or removal started here runs.
    bool busy() const { return busy_; }
    // What the page shows now.
    const SettingsPage& shown() const { return page_; }

    // The controls, for tests.
    SegmentedPicker* languagePicker() const { return languagePicker_; }
    SegmentedPicker* metricPicker() const { return metricPicker_; }
    QPushButton* enableNotificationsButton() const { return enableNotifications_; }
    QPushButton* checkUpdatesButton() const { return checkUpdates_; }
    QCheckBox* telemetrySwitch() const { return telemetry_; }
    QCheckBox* crashReportsSwitch() const { return crashReports_; }
    QPushButton* installButton() const { return install_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* openLogButton() const { return openLog_; }
    QPushButton* openDataFolderButton() const { return openDataFolder_; }
    QPushButton* reloadButton() const { return reload_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsInput input() const;
    void render();
    void renderTables();
    void chooseLanguage(int index);
    void chooseMetric(int index);
    void setCrashReports(bool enabled);
    void runCollectorOperation(bool install);

    AppModel& model_;
    SettingsViewServices services_;
    bool busy_ = false;
    SettingsPage page_;

    std::vector<QLabel*> headers_;
    SegmentedPicker* languagePicker_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    TintedLabel* languageCaption_ = nullptr;
    QLabel* versionLine_ = nullptr;
    TintedLabel* updatesCaption_ = nullptr;
    QPushButton* checkUpdates_ = nullptr;
    QLabel* notificationsLabel_ = nullptr;
    TintedLabel* notificationsStatus_ = nullptr;
    QPushButton* enableNotifications_ = nullptr;
    TintedLabel* permissionsCaption_ = nullptr;
    QCheckBox* telemetry_ = nullptr;
    QCheckBox* crashReports_ = nullptr;
    TintedLabel* privacyCaption_ = nullptr;
    QLabel* metricLabel_ = nullptr;
    SegmentedPicker* metricPicker_ = nullptr;
    TintedLabel* menuBarCaption_ = nullptr;
    struct CostRow {
        TintedLabel* label = nullptr;
        QLabel* cpu = nullptr;
        QLabel* memory = nullptr;
        TintedLabel* detail = nullptr;
    };
    CostRow costRows_[2];
    TintedLabel* bridges_ = nullptr;
    TintedLabel* databaseLine_ = nullptr;
    StatusDot* dot_ = nullptr;
    QLabel* collectorStatus_ = nullptr;
    TintedLabel* collectorPid_ = nullptr;
    TintedLabel* lastWrite_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* openLog_ = nullptr;
    QPushButton* openDataFolder_ = nullptr;
    TintedLabel* collectorCaption_ = nullptr;
    QLabel* databaseLabel_ = nullptr;
    QLabel* databasePath_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* retentionLabel_ = nullptr;
    QLabel* retention_ = nullptr;
    QLabel* historyFailure_ = nullptr;
    QWidget* tables_ = nullptr;
    QGridLayout* tablesGrid_ = nullptr;
    std::vector<std::pair<std::string, std::string>> shownTables_;
    std::vector<TintedLabel*> measurement_;
    QLabel* versionLabel_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* buildLabel_ = nullptr;
    QLabel* build_ = nullptr;
    QPushButton* reload_ = nullptr;
};

}  // namespace quarn
