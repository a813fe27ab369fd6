// The disk page's inspector for one entry: title and figures, the cleanup
// advice summary and the counted items under the advice filter. It advises
// only: its actions reveal an item and copy a suggested command.
#pragma once

#include <QScrollArea>

#include <memory>
#include <string>
#include <vector>

#include "app/present/DiskDetailPresenter.h"

class QVBoxLayout;

namespace quarn {

class DesktopServices;
class DiskItemRow;
class WindowPicker;

class DiskDetailView : public QScrollArea {
    Q_OBJECT

public:
    DiskDetailView(const AppDiskUsage& usage, std::shared_ptr<DesktopServices> desktop, QWidget* parent = nullptr);

    // The entry's id; another entry gets a fresh pane.
    const std::string& usageID() const { return usage_.id; }
    // New figures of the same entry; the filter stays.
    void setUsage(const AppDiskUsage& usage);
    AdviceFilter filter() const { return filter_; }
    void setFilter(AdviceFilter filter);
    WindowPicker* picker() const { return picker_; }
    // The rows shown now, in order.
    std::vector<DiskItemRow*> rows() const;
    // Texts in the current language.
    void redraw();

private:
    void build();
    void fillItems();

    AppDiskUsage usage_;
    std::shared_ptr<DesktopServices> desktop_;
    AdviceFilter filter_ = AdviceFilter::all;
    QWidget* content_ = nullptr;
    WindowPicker* picker_ = nullptr;
    QVBoxLayout* itemsLayout_ = nullptr;
};

}  // namespace quarn
