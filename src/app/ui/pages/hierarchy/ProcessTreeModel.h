// The process tree as an item model for the tree view. The rows change only
// by row inserts, moves, removals and data changes, never by a reset: the
// view keeps its expanded rows, its selection and its scroll position
// across live samples.
//
// The whole tree of a live sample is kept up from what changed since the
// last one: each process is compared with the one its rows show, and only
// the lists of children that gained, lost or reordered a process are
// brought up to date, with the rows of new processes, the rows of ended
// ones and the rows of processes that changed parent; rows whose texts
// changed are redrawn. The tree is the one ProcessTree::roots builds from
// the same processes. A tree built elsewhere (a search's) is merged into
// the rows level by level instead.
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/hierarchy/HierarchyPresenter.h"
#include "app/present/hierarchy/ProcessTree.h"
#include "kit/analysis/AppGroup.h"

namespace quarn {

class ProcessTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit ProcessTreeModel(QObject* parent = nullptr);
    ~ProcessTreeModel() override;

    // The whole tree of these processes (every process of every group; a
    // PID met twice keeps the last), updated from the rows shown.
    // `appIcons`: app group id -> the icon of its desktop entry.
    void setProcesses(const std::vector<AppGroup>& groups,
                      const std::unordered_map<std::string, std::string>& appIcons = {});
    // A tree built elsewhere, merged into the rows.
    void setRoots(const std::vector<ProcNode>& roots,
                  const std::unordered_map<std::string, std::string>& appIcons = {});
    // The texts of every row again, in the current language.
    void retranslate();

    // The process of a row as it was in the latest tree.
    std::optional<EnrichedProcess> processAt(const QModelIndex& index) const;
    const HierarchyRowTexts* textsAt(const QModelIndex& index) const;
    // The first row of that process, searched breadth first; invalid when absent.
    QModelIndex indexOf(const ProcKey& key) const;
    // Room the model's tables and lists hold, in entries and hash buckets:
    // it follows the largest recent sample, and falls back after a burst.
    std::size_t roomHeld() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Item;

    // One process as its rows show it; a process may have more than one row
    // (the children of launchd are roots too).
    struct Row {
        EnrichedProcess process;
        HierarchyRowTexts texts;
        std::vector<Item*> places;  // the rows that show it
        uint64_t born = 0;          // the update that made it
        uint64_t seen = 0;          // the last update that met it
        uint64_t changed = 0;       // the last update that changed it
        int32_t oldParent = 0;      // its parent PID before that change
        int64_t oldMemory = 0;      // its memory for ordering before that change
        bool root = false;          // it is in roots_ (live tree)
        bool gone = false;          // its process ended; it waits in the graveyard
        uint64_t mark = 0;          // scratch stamp of one list comparison or walk

        int32_t pid() const { return process.pid(); }
        int32_t ppid() const { return process.sample.ppid; }
    };

    struct Item {
        Row* row = nullptr;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
        int depth = -1;               // the invisible root -1, the roots 0
        mutable std::size_t at = 0;   // where it was last found among its siblings

        ~Item();
    };

    using RowMap = std::unordered_map<int32_t, Row>;

    // Brings the rows up to date with these processes (visited through
    // `each(visit)`): a new process gets a row, a process that ended or whose
    // PID now names another one leaves its row in the graveyard, a changed
    // one is noted with its former parent.
    template <typename Each>
    void updateRows(Each each);
    void meet(const EnrichedProcess& process);
    void bury(RowMap::node_type node);

    // The live tree: the children lists and the roots from what changed,
    // or from scratch when `whole`; then the rows of the lists that changed.
    void updateLists(bool whole);
    void rebuildLists();
    static void insertInOrder(std::vector<Row*>& list, Row* row);
    void detach(Row& row, int32_t parentPid);
    bool isRoot(const Row& row) const;
    void setRoot(Row& row, bool root);
    void settleRootsUnder(int32_t parentPid);
    void syncLive(bool whole);
    // Makes the rows under `item` those of `target` but `skip`, in order.
    void syncChildren(Item* item, const std::vector<Row*>& target, const Row* skip);
    std::unique_ptr<Item> makeLiveItem(Row* row, Item* parent);
    const std::vector<Row*>& liveChildren(const Item& item) const;
    // A process that no row shows, though its chain of parents ends at a
    // root, is only below the depth limit; one whose chain loops is in a
    // cycle the live tree cannot show.
    bool hasUnreachableCycle();

    // A tree built elsewhere, merged level by level.
    void merge(Item* parent, const std::vector<ProcNode>& nodes);
    std::unique_ptr<Item> makeItem(Row* row, Item* parent);
    // Leaves the live tree for a tree built from every process: the one
    // ProcessTree::roots builds, which also shows cycles of parents.
    void mergeWholeTree();
    // Redraws the rows whose texts changed in this update.
    void refreshTexts(bool all);
    void buryGraveyard();
    void giveBackSpareRoom();

    Item* itemAt(const QModelIndex& index) const;
    QModelIndex indexFor(Item* item) const;
    int rowOf(const Item* item) const;

    Item root_;
    RowMap rows_;                                      // by PID
    std::vector<RowMap::node_type> graveyard_;         // rows of ended processes, until their rows are gone
    std::vector<Row*> touched_;                        // rows changed or new in this update
    std::unordered_map<int32_t, std::vector<Row*>> children_;  // live tree: by parent PID, largest memory first
    std::vector<Row*> roots_;                          // live tree: the roots, largest memory first
    std::vector<int32_t> dirty_;                       // live tree: parent PIDs whose list changed (sorted, once each)
    bool rootsDirty_ = false;
    bool live_ = false;                                // the rows are the live tree and the lists are kept
    uint64_t update_ = 0;                              // updates so far
    std::size_t met_ = 0;                              // rows met in this update
    uint64_t stamp_ = 0;                               // list comparisons so far
    std::unordered_map<std::string, std::string> appIcons_;
};

}  // namespace quarn
