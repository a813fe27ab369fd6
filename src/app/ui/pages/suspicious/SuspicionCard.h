// One finding of the suspicious-process board as a rounded card: a severity
// bar, the rule badge, title, memory and batch button, the detail, the
// zombie note, and one row per process (six until "Show all" is pressed).
// A new scan or live sample updates the card in place, so whether it is
// expanded survives as long as the finding keeps its id.
#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/process/LatestRequest.h"
#include "app/present/process/ManageCheck.h"
#include "app/present/suspicious/SuspicionCardPresenter.h"
#include "app/ui/pages/process/ProcessViewServices.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace quarn {

class TintedLabel;

class SuspicionCard final : public QFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const EnrichedProcess&)> onTerminate;
        // `answer`: what the restart does to the process's service, as the menu's answer had it.
        std::function<void(const EnrichedProcess&, const ServiceRestart& answer)> onRestart;
        std::function<void(const std::vector<EnrichedProcess>&, const std::string& verb)> onBatch;
        // Gives `answer` what a restart of the process does to its service,
        // as the service's manager answered, while the request begun in
        // `requests` is the latest and `receiver` is there
        // (ProcessViewServices::latestRestartedService).
        std::function<void(const EnrichedProcess&, QObject* receiver, LatestRequest& requests, ServiceAnswer answer)>
            restartedService;
    };

    SuspicionCard(ManageCheck canManage, Actions actions, QWidget* parent = nullptr);

    // `collectorPid` is never offered to the batch button.
    void setItem(const Suspicion& item, const std::unordered_map<int32_t, EnrichedProcess>& byPid,
                 std::optional<int32_t> collectorPid = std::nullopt);
    const Suspicion& item() const { return item_; }
    const SuspicionCardContent& content() const { return content_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // Opens the menu of a process row at `globalPos`: stop, and restart,
    // whose entry says whether the restart brings the process back (the
    // service's manager is asked first, off the window's thread, for a
    // process that may be a service's main process). A later menu drops an
    // answer still on its way.
    void openRowMenu(const EnrichedProcess& process, bool manageable, QWidget* row, const QPoint& globalPos);
    // The menu last opened, while it is open.
    QMenu* rowMenu() const;

    QPushButton* batchButton() const { return batch_; }
    QPushButton* toggleButton() const { return toggle_; }
    int rowCount() const { return static_cast<int>(rowWidgets_.size()); }
    QWidget* rowWidget(int row) const { return rowWidgets_.at(static_cast<std::size_t>(row)); }
    // How often a new drawing was handed to the widgets.
    int renders() const { return renders_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void render();
    void renderRows();
    QWidget* makeRow(const SuspicionRowTexts& texts, const EnrichedProcess& process);

    ManageCheck canManage_;
    Actions actions_;
    Suspicion item_;
    std::unordered_map<int32_t, EnrichedProcess> parentsSource_;  // the live map the batch was built from
    std::optional<int32_t> collectorPid_;
    SuspicionCardContent content_;
    bool rendered_ = false;  // the widgets show content_
    int renders_ = 0;
    bool expanded_ = false;
    QPointer<QMenu> rowMenu_;
    LatestRequest menuRequests_;

    QLabel* badge_ = nullptr;
    TintedLabel* title_ = nullptr;
    TintedLabel* memory_ = nullptr;
    QPushButton* batch_ = nullptr;
    TintedLabel* detail_ = nullptr;
    TintedLabel* zombieNote_ = nullptr;
    QWidget* rowsBox_ = nullptr;  // holds the rows
    std::vector<QWidget*> rowWidgets_;
    std::vector<SuspicionRowTexts> shownRows_;
    QPushButton* toggle_ = nullptr;
};

}  // namespace quarn
