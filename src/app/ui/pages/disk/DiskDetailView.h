// The disk page's inspector for one entry: title and figures, the cleanup
// advice summary and the counted items under the advice filter. The items
// are one item view that scrolls on its own below the summary, so an entry
// of thousands of places costs no widget per place. It advises only: its
// actions reveal an item and copy a suggested command.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/present/disk/DiskDetailPresenter.h"

class QListView;
class QMenu;
class QVBoxLayout;

namespace quarn {

class DesktopServices;
class DiskItemListModel;
class WindowPicker;

class DiskDetailView : public QWidget {
    Q_OBJECT

public:
    DiskDetailView(const AppDiskUsage& usage, std::shared_ptr<DesktopServices> desktop, QWidget* parent = nullptr);

    // The entry's id; another entry gets a fresh pane.
    const std::string& usageID() const { return pane_->usage().id; }
    // New figures of the same entry; the filter stays.
    void setUsage(const AppDiskUsage& usage);
    AdviceFilter filter() const { return filter_; }
    void setFilter(AdviceFilter filter);
    WindowPicker* picker() const { return picker_; }
    // The items shown now, in order.
    QListView* itemList() const { return list_; }
    DiskItemListModel* itemModel() const { return items_; }
    // The context menu of the item in `row` (the caller owns it); null for no such row.
    QMenu* makeItemMenu(int row, QWidget* parent) const;
    // Texts in the current language.
    void redraw();

private:
    void build();
    void fillItems();

    std::unique_ptr<DiskDetailPresenter> pane_;  // the entry shown, its items sorted once
    std::shared_ptr<DesktopServices> desktop_;
    AdviceFilter filter_ = AdviceFilter::all;
    QWidget* header_ = nullptr;
    WindowPicker* picker_ = nullptr;
    QListView* list_ = nullptr;
    DiskItemListModel* items_ = nullptr;
};

}  // namespace quarn
