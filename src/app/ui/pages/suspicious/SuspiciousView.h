// The suspicious-process board: the rule findings of the model as cards,
// most serious first, each with its processes; stopping or restarting one
// process, stopping all manageable processes of a finding or the parents
// of zombies, always after a confirmation; "Rescan" for a deep scan. Cards
// are kept by finding id across scans, so an expanded card stays expanded
// and the scroll position stays put.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/suspicious/BatchConfirmation.h"
#include "app/present/process/ManageCheck.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/model/EnrichedProcess.h"

class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quarn {

class AppModel;
class EmptyHint;
class SuspicionCard;
class TintedLabel;

class SuspiciousView final : public QWidget {
    Q_OBJECT

public:
    explicit SuspiciousView(AppModel& model, QWidget* parent = nullptr);
    SuspiciousView(AppModel& model, ManageCheck canManage, QWidget* parent = nullptr);
    // Of `services` the page uses the manageability check and the
    // user-service lookups.
    SuspiciousView(AppModel& model, ProcessViewServices services, QWidget* parent = nullptr);

    // The card actions: each opens its confirmation over the page.
    // `answer`: what a restart does to the process's service, as the
    // service's manager answered when the row's menu opened (the restart
    // itself asks again).
    void requestTerminate(const EnrichedProcess& process, bool restart, const ServiceRestart& answer = {});
    void requestBatch(const std::vector<EnrichedProcess>& processes, const std::string& verb);

    int cardCount() const { return static_cast<int>(cards_.size()); }
    SuspicionCard* card(int index) const { return cards_.at(static_cast<std::size_t>(index)); }
    QScrollArea* scrollArea() const { return scroll_; }
    bool isShowingEmptyState() const;
    EmptyHint* emptyHint() const { return empty_; }
    QMessageBox* confirmation() const;
    // The list the open batch confirmation will stop.
    const std::vector<EnrichedProcess>& pendingBatch() const { return batch_; }

private:
    void build();
    void retranslate();
    void refresh();

    AppModel& model_;
    ProcessViewServices services_;
    ManageCheck canManage_;
    std::vector<SuspicionCard*> cards_;  // in the model's order
    std::vector<EnrichedProcess> batch_;
    QPointer<QMessageBox> confirm_;

    TintedLabel* rules_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    EmptyHint* empty_ = nullptr;
    QWidget* emptyHolder_ = nullptr;
};

}  // namespace quarn
