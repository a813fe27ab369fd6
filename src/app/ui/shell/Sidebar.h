// The sidebar's list of tabs under their section headers. A selection
// always exists: headers cannot be selected and nothing clears it.
#pragma once

#include <QListWidget>

#include "app/present/shell/Tab.h"

namespace quarn {

class Sidebar : public QListWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 190;
    static constexpr int idealWidth = 205;
    static constexpr int maximumWidth = 240;

    explicit Sidebar(QWidget* parent = nullptr);

    Tab currentTab() const { return current_; }
    // Selects the tab's row; emits tabSelected only when the tab changes.
    void selectTab(Tab tab);
    // The row of a tab, for tests and keyboard focus.
    QListWidgetItem* itemFor(Tab tab) const;
    // Looks every header, title and subtitle up again in the current language.
    void retranslate();

Q_SIGNALS:
    void tabSelected(quarn::Tab tab);

private:
    void rowChanged(QListWidgetItem* current, QListWidgetItem* previous);

    Tab current_ = Tab::now;
};

}  // namespace quarn
