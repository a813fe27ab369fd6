// One process of the group inspector's list: name and "pid · uptime" on
// the left, memory and "source · CPU" on the right; a light background
// under the pointer; the process menu on a right click.
#pragma once

#include <QWidget>

#include <functional>

#include "app/present/ProcessMenu.h"
#include "app/present/ProcessRowPresenter.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

class ElidedLabel;
class TintedLabel;

class ProcessRow final : public QWidget {
    Q_OBJECT

public:
    // Gets the chosen menu action with the row's process as it was when the menu opened.
    using Handler = std::function<void(ProcessAction, const EnrichedProcess&)>;

    ProcessRow(const EnrichedProcess& process, double now, Handler onAction, QWidget* parent = nullptr);

    // The newer copy of the same process (same key) after a live sample.
    void setProcess(const EnrichedProcess& process, double now);
    const EnrichedProcess& process() const { return process_; }
    const ProcessRowTexts& texts() const { return texts_; }
    bool isHovering() const { return hovering_; }
    // Builds the row's menu (the widget test opens it without a pointer).
    QMenu* makeMenu();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    EnrichedProcess process_;
    ProcessRowTexts texts_;
    Handler onAction_;
    bool hovering_ = false;
    ElidedLabel* name_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    TintedLabel* memory_ = nullptr;
    TintedLabel* metric_ = nullptr;
};

}  // namespace quarn
