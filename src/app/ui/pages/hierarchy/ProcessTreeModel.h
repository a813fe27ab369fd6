// The process tree as an item model for the tree view. A new tree is merged
// into the rows already shown, level by level and keyed by process, with
// row inserts, moves, removals and data changes only: the view keeps its
// expanded rows, its selection and its scroll position across live samples.
#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/hierarchy/HierarchyPresenter.h"
#include "app/present/hierarchy/ProcessTree.h"

namespace quarn {

class ProcessTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:

    explicit ProcessTreeModel(QObject* parent = nullptr);
    ~ProcessTreeModel() override;

    // `appIcons`: app group id -> the icon of its desktop entry.
    void setRoots(const std::vector<ProcNode>& roots,
                  const std::unordered_map<std::string, std::string>& appIcons = {});

    // The process of a row as it was in the latest merged tree.
    std::optional<EnrichedProcess> processAt(const QModelIndex& index) const;
    const HierarchyRowTexts* textsAt(const QModelIndex& index) const;
    // The first row of that process, searched breadth first; invalid when absent.
    QModelIndex indexOf(const ProcKey& key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Item {
        EnrichedProcess process;
        HierarchyRowTexts texts;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
        mutable std::size_t row = 0;  // where it was last found among its siblings
    };

    void merge(Item* parent, const std::vector<ProcNode>& nodes);
    Item* itemAt(const QModelIndex& index) const;
    QModelIndex indexFor(Item* item) const;
    int rowOf(const Item* item) const;

    Item root_;
    std::unordered_map<std::string, std::string> appIcons_;  // of the tree being merged
};

}  // namespace quarn
