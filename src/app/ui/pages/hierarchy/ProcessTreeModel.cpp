#include "app/ui/pages/hierarchy/ProcessTreeModel.h"

#include <QString>

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"

namespace quarn {

ProcessTreeModel::ProcessTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

ProcessTreeModel::~ProcessTreeModel() = default;

void ProcessTreeModel::setRoots(const std::vector<ProcNode>& roots,
                                const std::unordered_map<std::string, std::string>& appIcons) {
    appIcons_ = appIcons;
    merge(&root_, roots);
}

void ProcessTreeModel::merge(Item* parent, const std::vector<ProcNode>& nodes) {
    const QModelIndex parentIndex = indexFor(parent);
    auto& children = parent->children;

    // Rows whose process is gone, from the bottom up. A parent may have a
    // thousand children (a shell's jobs): looked up, not compared pairwise.
    std::unordered_set<ProcKey> present;
    present.reserve(nodes.size());
    for (const ProcNode& node : nodes) present.insert(node.key());
    for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
        if (present.contains(children[static_cast<std::size_t>(row)]->process.sample.key)) continue;
        beginRemoveRows(parentIndex, row, row);
        children.erase(children.begin() + row);
        endRemoveRows();
    }

    for (std::size_t target = 0; target < nodes.size(); ++target) {
        const ProcNode& node = nodes[target];
        const int to = static_cast<int>(target);
        std::size_t at = target;
        while (at < children.size() && !(children[at]->process.sample.key == node.key())) ++at;
        if (at == children.size()) {
            beginInsertRows(parentIndex, to, to);
            auto item = std::make_unique<Item>();
            item->process = node.process;
            item->texts = HierarchyPresenter::row(node.process, appIcons_);
            item->parent = parent;
            children.insert(children.begin() + to, std::move(item));
            endInsertRows();
        } else if (at != target) {
            // Siblings have distinct PIDs, so the move is unambiguous.
            beginMoveRows(parentIndex, static_cast<int>(at), static_cast<int>(at), parentIndex, to);
            auto item = std::move(children[at]);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
            children.insert(children.begin() + to, std::move(item));
            endMoveRows();
        }
        Item* item = children[target].get();
        HierarchyRowTexts texts = HierarchyPresenter::row(node.process, appIcons_);
        item->process = node.process;
        if (!(texts == item->texts)) {
            item->texts = std::move(texts);
            const QModelIndex changed = index(to, 0, parentIndex);
            emit dataChanged(changed, changed);
        }
        merge(item, node.children);
    }
}

std::optional<EnrichedProcess> ProcessTreeModel::processAt(const QModelIndex& index) const {
    const Item* item = itemAt(index);
    if (item == nullptr) return std::nullopt;
    return item->process;
}

const HierarchyRowTexts* ProcessTreeModel::textsAt(const QModelIndex& index) const {
    const Item* item = itemAt(index);
    return item == nullptr ? nullptr : &item->texts;
}

QModelIndex ProcessTreeModel::indexOf(const ProcKey& key) const {
    std::deque<const Item*> queue{&root_};
    while (!queue.empty()) {
        const Item* item = queue.front();
        queue.pop_front();
        for (const auto& child : item->children) {
            if (child->process.sample.key == key) return indexFor(child.get());
            queue.push_back(child.get());
        }
    }
    return {};
}

ProcessTreeModel::Item* ProcessTreeModel::itemAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<Item*>(index.internalPointer());
}

// The view asks for the parent of every row it lays out or paints; rows
// seldom move between samples, so the row found last time is tried first
// instead of searching all siblings each time.
int ProcessTreeModel::rowOf(const Item* item) const {
    const auto& siblings = item->parent->children;
    if (item->row < siblings.size() && siblings[item->row].get() == item) return static_cast<int>(item->row);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == item) {
            item->row = i;
            return static_cast<int>(i);
        }
    }
    return -1;
}

QModelIndex ProcessTreeModel::indexFor(Item* item) const {
    if (item == nullptr || item == &root_) return {};
    return createIndex(rowOf(item), 0, item);
}

QModelIndex ProcessTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const Item* owner = parent.isValid() ? itemAt(parent) : &root_;
    if (owner == nullptr || row >= static_cast<int>(owner->children.size())) return {};
    return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ProcessTreeModel::parent(const QModelIndex& child) const {
    const Item* item = itemAt(child);
    if (item == nullptr) return {};
    return indexFor(item->parent);
}

int ProcessTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const Item* owner = parent.isValid() ? itemAt(parent) : &root_;
    return owner == nullptr ? 0 : static_cast<int>(owner->children.size());
}

int ProcessTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ProcessTreeModel::data(const QModelIndex& index, int role) const {
    const Item* item = itemAt(index);
    if (item == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole: return q(item->texts.name);
        case Qt::ToolTipRole: return plainToolTip(q(item->texts.subtitle));
        default: return {};
    }
}

}  // namespace quarn
