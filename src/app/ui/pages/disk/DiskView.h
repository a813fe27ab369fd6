// The disk page: how much disk each app holds (bundle, containers,
// Application Support, caches) plus the leftovers no app claims, from the
// model's disk scan; the selected entry's items and advice in the inspector.
// The page starts scans and keeps the selection in the model; it deletes
// nothing.
#pragma once

#include <QWidget>

#include <memory>

#include "app/present/disk/DiskPresenter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace quarn {

class AppModel;
class DesktopServices;
class DiskDetailView;
class DiskTableModel;
class InspectorPane;
class PageTable;
class TableSelection;
class TintedLabel;

class DiskView : public QWidget {
    Q_OBJECT

public:
    // Seconds between two renderings of the scan note's age while the page is shown.
    static constexpr int ageRefreshSeconds = 15;

    explicit DiskView(AppModel& model, QWidget* parent = nullptr);
    DiskView(AppModel& model, std::shared_ptr<DesktopServices> desktop, QWidget* parent = nullptr);

    PageTable* table() const { return table_; }
    DiskTableModel* tableModel() const { return rows_; }
    bool showsInspector() const;
    // Closes the inspector as the pane's close button does.
    void closeInspector();
    // The detail pane of the selected entry; null when none is shown.
    DiskDetailView* detail() const;
    DiskBody body() const;
    QPushButton* rescanButton() const { return rescan_; }
    QProgressBar* headerProgress() const { return headerProgress_; }
    QString scanNoteText() const;
    QString summaryText() const;
    // The table's menu for the row at `row` (-1: empty area); the caller owns it.
    QMenu* makeTableMenu(int row);
    // Re-renders the header (the scan note's age follows the clock).
    void refreshHeader();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildHeader();
    void buildBody();
    void retranslate();
    void applyUsage();
    void onSelectedDiskChanged();
    void rowActivated(int row);
    void updateInspector();
    void whenShown();
    double now() const;

    AppModel& model_;
    std::shared_ptr<DesktopServices> desktop_;

    TintedLabel* description_ = nullptr;
    QProgressBar* headerProgress_ = nullptr;
    TintedLabel* current_ = nullptr;
    TintedLabel* summary_ = nullptr;
    TintedLabel* note_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QTimer* ageTimer_ = nullptr;

    QStackedWidget* body_ = nullptr;
    QWidget* scanningPage_ = nullptr;
    QProgressBar* scanningProgress_ = nullptr;
    TintedLabel* scanningText_ = nullptr;
    TintedLabel* scanningNote_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QPushButton* startScan_ = nullptr;
    QShortcut* startShortcut_ = nullptr;
    QSplitter* splitter_ = nullptr;
    PageTable* table_ = nullptr;
    DiskTableModel* rows_ = nullptr;
    TableSelection* selection_ = nullptr;
    InspectorPane* pane_ = nullptr;
};

}  // namespace quarn
