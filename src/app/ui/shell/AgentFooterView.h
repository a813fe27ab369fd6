// The collector footer at the foot of the sidebar: a green or orange dot,
// "Collector running" or "Collector not running", and when the collector
// last wrote. Redrawn when the model publishes a new status and every 30 s,
// since a status ages into "not running" without any new publication.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "app/present/shell/AgentFooterPresenter.h"
#pragma pop_macro("signals")

namespace quarn {

class AppModel;
class StatusDot;
class TintedLabel;

class AgentFooterView : public QWidget {
    Q_OBJECT

public:
    using Now = std::function<double()>;  // wall clock, Unix seconds

    AgentFooterView(AppModel& model, Now now, QWidget* parent = nullptr);

    const FooterContent& content() const { return content_; }
    // Reads the model's status again at the current time.
    void reevaluate();
    QTimer& ageTimer() { return ageTimer_; }

private:
    AppModel& model_;
    Now now_;
    FooterContent content_;
    QTimer ageTimer_;
    StatusDot* dot_ = nullptr;
    TintedLabel* title_ = nullptr;
    TintedLabel* lastWrite_ = nullptr;
};

}  // namespace quarn
