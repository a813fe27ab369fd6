#include "app/ui/pages/hierarchy/ProcessTreeModel.h"

#include <QString>

#include <algorithm>
#include <deque>
#include <iterator>

#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"
#include "kit/support/SpareRoom.h"

namespace quarn {

namespace {

// The order of ProcessTree.
template <typename Row>
bool before(const Row* a, const Row* b) { return ProcessTree::before(a->process, b->process); }

template <typename T>
void eraseOne(std::vector<T>& list, const T& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end()) list.erase(found);
}

}  // namespace

ProcessTreeModel::Item::~Item() {
    if (row != nullptr) eraseOne(row->places, this);
}

ProcessTreeModel::ProcessTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

ProcessTreeModel::~ProcessTreeModel() {
    // The rows go before the processes they point to.
    root_.children.clear();
}

// ---- Updates ----

void ProcessTreeModel::setProcesses(const std::vector<AppGroup>& groups,
                                    const std::unordered_map<std::string, std::string>& appIcons) {
    const bool iconsChanged = appIcons != appIcons_;
    if (iconsChanged) appIcons_ = appIcons;
    updateRows([&](const auto& visit) {
        for (const AppGroup& group : groups) {
            for (const EnrichedProcess& process : group.processes) visit(process);
        }
    });
    const bool whole = !live_;
    live_ = true;
    updateLists(whole);
    const bool structureChanged = rootsDirty_ || !dirty_.empty();
    syncLive(whole);
    if (structureChanged && hasUnreachableCycle()) mergeWholeTree();
    refreshTexts(iconsChanged);
    buryGraveyard();
    giveBackSpareRoom();
}

void ProcessTreeModel::setRoots(const std::vector<ProcNode>& roots,
                                const std::unordered_map<std::string, std::string>& appIcons) {
    const bool iconsChanged = appIcons != appIcons_;
    if (iconsChanged) appIcons_ = appIcons;
    live_ = false;
    updateRows([&](const auto& visit) {
        std::vector<const ProcNode*> pending;
        for (const ProcNode& node : roots) pending.push_back(&node);
        while (!pending.empty()) {
            const ProcNode* node = pending.back();
            pending.pop_back();
            visit(node->process);
            for (const ProcNode& child : node->children) pending.push_back(&child);
        }
    });
    merge(&root_, roots);
    refreshTexts(iconsChanged);
    buryGraveyard();
    giveBackSpareRoom();
}

// After a burst of processes the tables and lists keep the room of the
// largest sample unless they give it back; the lists of children of each
// row give theirs back as they are brought up to date.
void ProcessTreeModel::giveBackSpareRoom() {
    spare_room::shrinkBuckets(rows_);
    spare_room::shrinkBuckets(children_);
    spare_room::shrinkVector(roots_);
    spare_room::shrinkVector(touched_);
    spare_room::shrinkVector(graveyard_);
    spare_room::shrinkVector(dirty_);
}

void ProcessTreeModel::retranslate() { refreshTexts(true); }

template <typename Each>
void ProcessTreeModel::updateRows(Each each) {
    ++update_;
    touched_.clear();
    met_ = 0;
    each([this](const EnrichedProcess& process) { meet(process); });
    if (rows_.size() == met_) return;
    for (auto it = rows_.begin(); it != rows_.end();) {
        const auto next = std::next(it);
        if (it->second.seen != update_) bury(rows_.extract(it));
        it = next;
    }
}

void ProcessTreeModel::bury(RowMap::node_type node) {
    node.mapped().gone = true;
    graveyard_.push_back(std::move(node));
}

void ProcessTreeModel::meet(const EnrichedProcess& process) {
    auto found = rows_.find(process.pid());
    if (found != rows_.end() && !(found->second.process.sample.key == process.sample.key)) {
        // The PID names another process now: the old one ended.
        if (found->second.seen == update_) --met_;
        bury(rows_.extract(found));
        found = rows_.end();
    }
    if (found == rows_.end()) {
        Row& row = rows_[process.pid()];
        row.process = process;
        row.texts = HierarchyPresenter::row(process, appIcons_);
        row.born = row.seen = row.changed = update_;
        touched_.push_back(&row);
        ++met_;
        return;
    }
    Row& row = found->second;
    if (row.seen != update_) {
        row.seen = update_;
        ++met_;
    }
    if (row.process == process) return;
    if (row.changed != update_) {
        row.changed = update_;
        row.oldParent = row.ppid();
        row.oldMemory = ProcessTree::orderMemory(row.process);
        touched_.push_back(&row);
    }
    row.process = process;
}

// ---- The live tree ----

bool ProcessTreeModel::isRoot(const Row& row) const { return ProcessTree::isRoot(row.process, rows_); }

// Lists in display order take a row where it belongs, found by halving.
void ProcessTreeModel::insertInOrder(std::vector<Row*>& list, Row* row) {
    list.insert(std::upper_bound(list.begin(), list.end(), row, before<Row>), row);
}

void ProcessTreeModel::setRoot(Row& row, bool root) {
    if (row.root == root) return;
    row.root = root;
    if (root) {
        insertInOrder(roots_, &row);
    } else {
        eraseOne(roots_, &row);
    }
    rootsDirty_ = true;
}

void ProcessTreeModel::detach(Row& row, int32_t parentPid) {
    if (const auto list = children_.find(parentPid); list != children_.end()) {
        eraseOne(list->second, &row);
        if (list->second.empty()) children_.erase(list);
    }
    dirty_.push_back(parentPid);
    setRoot(row, false);
}

void ProcessTreeModel::settleRootsUnder(int32_t parentPid) {
    if (const auto list = children_.find(parentPid); list != children_.end()) {
        for (Row* child : list->second) setRoot(*child, isRoot(*child));
    }
}

void ProcessTreeModel::rebuildLists() {
    children_.clear();
    roots_.clear();
    for (auto& [pid, row] : rows_) {
        row.root = isRoot(row);
        children_[row.ppid()].push_back(&row);
        if (row.root) roots_.push_back(&row);
        // Every row's children are compared, also those of a row that has
        // none now: the rows shown may come from another tree.
        dirty_.push_back(pid);
    }
    for (auto& [parent, list] : children_) std::sort(list.begin(), list.end(), before<Row>);
    std::sort(roots_.begin(), roots_.end(), before<Row>);
    std::sort(dirty_.begin(), dirty_.end());
    rootsDirty_ = true;
}

void ProcessTreeModel::updateLists(bool whole) {
    dirty_.clear();
    rootsDirty_ = false;
    if (whole) {
        rebuildLists();
        return;
    }
    // Processes that ended, and those whose parent or memory changed, leave
    // their lists first, so that the lists stay in order for the rows that
    // take their places next (a new process, one with another parent, one
    // that moves among its siblings).
    for (auto& node : graveyard_) detach(node.mapped(), node.mapped().ppid());
    std::vector<Row*> placing;
    for (Row* row : touched_) {
        if (row->gone) continue;  // met, then replaced by another process of its PID
        if (row->born != update_) {
            const bool moved = row->ppid() != row->oldParent;
            if (!moved && ProcessTree::orderMemory(row->process) == row->oldMemory) continue;
            detach(*row, row->oldParent);
        }
        placing.push_back(row);
    }
    for (Row* row : placing) {
        insertInOrder(children_[row->ppid()], row);
        dirty_.push_back(row->ppid());
        setRoot(*row, isRoot(*row));
    }
    // The children of a PID that ended may be roots now; those of a new one,
    // roots while their parent was missing, are not any more.
    for (auto& node : graveyard_) settleRootsUnder(node.key());
    for (Row* row : placing) {
        if (row->born == update_) settleRootsUnder(row->pid());
    }
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    for (const int32_t parent : dirty_) {
        if (const auto list = children_.find(parent); list != children_.end()) spare_room::shrinkVector(list->second);
    }
}

// As in ProcessTree: a row deeper than the limit, or whose process is one
// of its ancestors already (launchd with a parent of its own), shows no
// children.
const std::vector<ProcessTreeModel::Row*>& ProcessTreeModel::liveChildren(const Item& item) const {
    static const std::vector<Row*> none;
    if (item.depth > ProcessTree::maxDepth) return none;
    for (const Item* above = item.parent; above != nullptr && above != &root_; above = above->parent) {
        if (above->row == item.row) return none;
    }
    const auto list = children_.find(item.row->pid());
    return list == children_.end() ? none : list->second;
}

void ProcessTreeModel::syncLive(bool whole) {
    if (whole || rootsDirty_) syncChildren(&root_, roots_, nullptr);
    for (const int32_t parent : dirty_) {
        const auto found = rows_.find(parent);
        if (found == rows_.end()) continue;
        Row& row = found->second;
        // Syncing the children of one of a row's rows may remove another
        // (a tree merged with a cycle shows a row again below itself).
        const std::vector<Item*> places = row.places;
        for (Item* place : places) {
            if (std::find(row.places.begin(), row.places.end(), place) == row.places.end()) continue;
            syncChildren(place, liveChildren(*place), &row);
        }
    }
}

std::unique_ptr<ProcessTreeModel::Item> ProcessTreeModel::makeItem(Row* row, Item* parent) {
    auto item = std::make_unique<Item>();
    item->row = row;
    item->parent = parent;
    item->depth = parent->depth + 1;
    row->places.push_back(item.get());
    return item;
}

std::unique_ptr<ProcessTreeModel::Item> ProcessTreeModel::makeLiveItem(Row* row, Item* parent) {
    auto item = makeItem(row, parent);
    const auto& children = liveChildren(*item);
    item->children.reserve(children.size());
    for (Row* child : children) {
        if (child != row) item->children.push_back(makeLiveItem(child, item.get()));
    }
    return item;
}

void ProcessTreeModel::syncChildren(Item* item, const std::vector<Row*>& target, const Row* skip) {
    const QModelIndex parentIndex = indexFor(item);
    auto& children = item->children;
    const uint64_t stamp = ++stamp_;
    for (Row* row : target) row->mark = stamp;

    // Rows whose process left this list, in runs from the bottom up.
    const auto stays = [&](std::size_t at) {
        const Row* row = children[at]->row;
        return row->mark == stamp && row != skip;
    };
    for (std::size_t end = children.size(); end > 0;) {
        if (stays(end - 1)) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && !stays(first - 1)) --first;
        beginRemoveRows(parentIndex, static_cast<int>(first), static_cast<int>(end - 1));
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(first),
                       children.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = first;
    }

    // A row of this list is under `item` already when one of its few places is.
    const auto placed = [item](const Row* row) {
        return std::any_of(row->places.begin(), row->places.end(), [item](const Item* place) {
            return place->parent == item;
        });
    };
    std::size_t at = 0;
    for (std::size_t t = 0; t < target.size();) {
        Row* row = target[t];
        if (row == skip) {
            ++t;
            continue;
        }
        if (at < children.size() && children[at]->row == row) {
            ++at;
            ++t;
            continue;
        }
        if (!placed(row)) {
            // A run of new rows, inserted at once.
            std::vector<std::unique_ptr<Item>> added;
            while (t < target.size() && (target[t] == skip || !placed(target[t]))) {
                if (target[t] != skip) added.push_back(makeLiveItem(target[t], item));
                ++t;
            }
            const auto count = static_cast<int>(added.size());
            beginInsertRows(parentIndex, static_cast<int>(at), static_cast<int>(at) + count - 1);
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                            std::make_move_iterator(added.end()));
            endInsertRows();
            at += added.size();
            continue;
        }
        std::size_t from = at + 1;
        while (from < children.size() && children[from]->row != row) ++from;
        beginMoveRows(parentIndex, static_cast<int>(from), static_cast<int>(from), parentIndex, static_cast<int>(at));
        auto moved = std::move(children[from]);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(from));
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
        endMoveRows();
        ++at;
        ++t;
    }
    spare_room::shrinkVector(children);
}

bool ProcessTreeModel::hasUnreachableCycle() {
    // Rows without a place are rare (a chain deeper than the limit, or a
    // cycle); each walk up its parents stops at the first row known to be
    // reached.
    const uint64_t reached = ++stamp_;
    std::vector<Row*> path;
    for (auto& [pid, row] : rows_) {
        if (!row.places.empty() || row.mark == reached) continue;
        const uint64_t walk = ++stamp_;
        path.clear();
        Row* current = &row;
        while (true) {
            if (current->root || !current->places.empty() || current->mark == reached) break;
            if (current->mark == walk) return true;
            current->mark = walk;
            path.push_back(current);
            const auto parent = rows_.find(current->ppid());
            if (parent == rows_.end()) break;  // would be a root
            current = &parent->second;
        }
        for (Row* on : path) on->mark = reached;
    }
    return false;
}

void ProcessTreeModel::mergeWholeTree() {
    live_ = false;
    std::unordered_map<int32_t, EnrichedProcess> byPid;
    byPid.reserve(rows_.size());
    for (const auto& [pid, row] : rows_) byPid.emplace(pid, row.process);
    merge(&root_, ProcessTree::roots(byPid));
}

// ---- A tree built elsewhere ----

void ProcessTreeModel::merge(Item* parent, const std::vector<ProcNode>& nodes) {
    const QModelIndex parentIndex = indexFor(parent);
    auto& children = parent->children;
    std::vector<Row*> target;
    target.reserve(nodes.size());
    for (const ProcNode& node : nodes) target.push_back(&rows_.at(node.process.pid()));

    // Rows whose process is gone from this level, from the bottom up. A
    // parent may have a thousand children (a shell's jobs): marked, not
    // compared pairwise.
    const uint64_t stamp = ++stamp_;
    for (Row* row : target) row->mark = stamp;
    for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
        if (children[static_cast<std::size_t>(row)]->row->mark == stamp) continue;
        beginRemoveRows(parentIndex, row, row);
        children.erase(children.begin() + row);
        endRemoveRows();
    }

    for (std::size_t t = 0; t < target.size(); ++t) {
        const int to = static_cast<int>(t);
        std::size_t at = t;
        while (at < children.size() && children[at]->row != target[t]) ++at;
        if (at == children.size()) {
            beginInsertRows(parentIndex, to, to);
            children.insert(children.begin() + to, makeItem(target[t], parent));
            endInsertRows();
        } else if (at != t) {
            // Siblings are distinct processes, so the move is unambiguous.
            beginMoveRows(parentIndex, static_cast<int>(at), static_cast<int>(at), parentIndex, to);
            auto item = std::move(children[at]);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
            children.insert(children.begin() + to, std::move(item));
            endMoveRows();
        }
        merge(children[t].get(), nodes[t].children);
    }
    spare_room::shrinkVector(children);
}

// ---- Texts ----

void ProcessTreeModel::refreshTexts(bool all) {
    const auto refresh = [this](Row& row) {
        HierarchyRowTexts texts = HierarchyPresenter::row(row.process, appIcons_);
        if (texts == row.texts) return;
        row.texts = std::move(texts);
        for (Item* place : row.places) {
            const QModelIndex changed = indexFor(place);
            emit dataChanged(changed, changed);
        }
    };
    if (all) {
        for (auto& [pid, row] : rows_) refresh(row);
        return;
    }
    for (Row* row : touched_) {
        if (row->born != update_ && !row->gone) refresh(*row);
    }
}

void ProcessTreeModel::buryGraveyard() {
    // Every row of an ended process went with the list that held it.
    for (auto& node : graveyard_) {
        if (node.mapped().places.empty()) continue;
        // Never expected: start over rather than keep a row that points
        // at a process that is gone.
        beginResetModel();
        root_.children.clear();
        endResetModel();
        live_ = false;
        break;
    }
    graveyard_.clear();
}

// ---- Reading ----

std::optional<EnrichedProcess> ProcessTreeModel::processAt(const QModelIndex& index) const {
    const Item* item = itemAt(index);
    if (item == nullptr) return std::nullopt;
    return item->row->process;
}

const HierarchyRowTexts* ProcessTreeModel::textsAt(const QModelIndex& index) const {
    const Item* item = itemAt(index);
    return item == nullptr ? nullptr : &item->row->texts;
}

QModelIndex ProcessTreeModel::indexOf(const ProcKey& key) const {
    std::deque<const Item*> queue{&root_};
    while (!queue.empty()) {
        const Item* item = queue.front();
        queue.pop_front();
        for (const auto& child : item->children) {
            if (child->row->process.sample.key == key) return indexFor(child.get());
            queue.push_back(child.get());
        }
    }
    return {};
}

std::size_t ProcessTreeModel::roomHeld() const {
    std::size_t room = rows_.bucket_count() + children_.bucket_count() + roots_.capacity() + touched_.capacity() +
                       graveyard_.capacity() + dirty_.capacity();
    for (const auto& [parent, list] : children_) room += list.capacity();
    std::vector<const Item*> pending{&root_};
    while (!pending.empty()) {
        const Item* item = pending.back();
        pending.pop_back();
        room += item->children.capacity();
        for (const auto& child : item->children) pending.push_back(child.get());
    }
    return room;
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
    if (item->at < siblings.size() && siblings[item->at].get() == item) return static_cast<int>(item->at);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == item) {
            item->at = i;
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
    Item* child = owner->children[static_cast<std::size_t>(row)].get();
    child->at = static_cast<std::size_t>(row);
    return createIndex(row, 0, child);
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
        case Qt::DisplayRole: return q(item->row->texts.name);
        case Qt::ToolTipRole: return plainToolTip(q(item->row->texts.subtitle));
        default: return {};
    }
}

}  // namespace quarn
