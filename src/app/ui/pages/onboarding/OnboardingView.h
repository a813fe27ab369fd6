// The first-run sheet: a fixed 600 × 470 window-modal dialog over the main
// window with a header (app icon, "Quarn", Skip), one of three pages
// (welcome, permissions, finish) and a footer (Back, page dots, Continue or
// Start Quarn). Finishing stores the onboarding flag and clears the model's
// showOnboarding; Escape or the window's close button rejects the dialog,
// which the main window takes as a dismissal that is not remembered.
#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

#include "app/present/onboarding/OnboardingPresenter.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quarn {

class AppModel;
class TintedLabel;

class OnboardingView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 470;

    OnboardingView(AppModel& model, QWidget* parent = nullptr);

    const OnboardingState& state() const { return state_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* primaryButton() const { return primary_; }
    // The button of the collector and notification cards.
    QPushButton* installButton() const { return cardButtons_[1]; }
    QPushButton* notificationsButton() const { return cardButtons_[2]; }
    QLabel* cardDetail(int card) const { return cardDetails_[static_cast<std::size_t>(card)]; }
    // The finish page's note on what closing the window does.
    QLabel* closingNote() const { return closingNote_; }
    QCheckBox* telemetrySwitch() const { return telemetry_; }
    QCheckBox* crashReportsSwitch() const { return crashReports_; }
    // The page part shown now: 0 welcome, 1 permissions, 2 finish.
    int shownPage() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildWelcome();
    QWidget* buildPermissions();
    QWidget* buildFinish();
    QWidget* buildFooter();
    QWidget* buildCard(int index);

    void render();
    void step(OnboardingStep step);
    void finishOnboarding();
    void installCollector();
    void recheckCollector();
    void requestNotifications();
    void setCrashReports(bool enabled);
    std::optional<AgentInstaller::Status> collectorStatus() const;

    AppModel& model_;
    OnboardingState state_;
    // A status read by this sheet after an install, newer than the model's
    // until the model publishes its own again.
    std::optional<AgentInstaller::Status> rereadStatus_;

    QPushButton* skip_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* primary_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* dots_ = nullptr;
    std::vector<QPushButton*> cardButtons_;
    std::vector<QLabel*> cardDetails_;
    QLabel* closingNote_ = nullptr;
    QCheckBox* telemetry_ = nullptr;
    QCheckBox* crashReports_ = nullptr;
    QLabel* telemetryNote_ = nullptr;
    QLabel* crashNote_ = nullptr;
};

}  // namespace quarn
