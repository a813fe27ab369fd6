// The rows of a table or list, each keyed by its identity (a group id, a
// path, a process key). A new list is applied in place, never as a reset:
// rows whose key left are removed, new ones inserted, rows that changed
// place are moved (as few as keep the rest in order) and rows whose cells
// changed are redrawn. A view over it keeps its selection, its scroll
// position and an open menu across a refresh.
//
// The columns are declared once, as one table per model: the alignment,
// what each cell answers for each role, the starting width and bounds, and
// the presenter's sort key where the column sorts.
#pragma once

#include <QAbstractTableModel>

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/QtText.h"
#include "kit/support/SpareRoom.h"

namespace quarn {

// Given, for each row in its current order, its position in the new order:
// which rows keep their place (the longest run already in the new order);
// the others are the rows to move.
std::vector<bool> rowsInOrder(const std::vector<std::size_t>& newPositions);

template <typename Row>
struct KeyedColumn {
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // What a cell of the column answers for a role; an invalid value for none.
    std::function<QVariant(const Row& row, int role)> data = {};
    ColumnSizing sizing{};
    // The presenter's sort key of the column; absent: the column does not sort.
    std::optional<int> sortKey = std::nullopt;
};

template <typename Row, typename Key>
class KeyedTableModel : public QAbstractTableModel {
public:
    using Column = KeyedColumn<Row>;

    struct Definition {
        std::function<Key(const Row&)> key;
        std::vector<Column> columns;
        // The header of a column in the current language; absent: no headers.
        std::function<std::string(int column)> header;
        // Roles every cell of a row answers alike (its id, its symbol); asked first.
        std::function<QVariant(const Row& row, int role)> rowData;
        // Whether two rows of one key draw alike; absent: the rows compare equal.
        std::function<bool(const Row&, const Row&)> same;
        // Headers take their column's alignment; otherwise the header view's own.
        bool alignHeaders = false;
    };

    explicit KeyedTableModel(Definition definition, QObject* parent = nullptr)
        : QAbstractTableModel(parent), definition_(std::move(definition)) {}

    // Makes the rows these, in this order.
    void setRows(std::vector<Row> rows);

    const Row& rowAt(int row) const { return *rows_.at(static_cast<std::size_t>(row)); }
    std::optional<int> rowOf(const Key& key) const {
        const auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }
    std::optional<Key> keyAt(int row) const {
        if (row < 0 || row >= rowCount()) return std::nullopt;
        return definition_.key(rowAt(row));
    }

    // The starting widths and bounds of the columns, in column order.
    std::vector<ColumnSizing> sizings() const {
        std::vector<ColumnSizing> out;
        for (const Column& column : definition_.columns) out.push_back(column.sizing);
        return out;
    }
    std::optional<int> sortKey(int column) const {
        if (column < 0 || column >= columnCount()) return std::nullopt;
        return definition_.columns[static_cast<std::size_t>(column)].sortKey;
    }
    // The headers are read again (a new language).
    void headersChanged() {
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(definition_.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool same(const Row& a, const Row& b) const {
        if (definition_.same) return definition_.same(a, b);
        if constexpr (std::equality_comparable<Row>) {
            return a == b;
        } else {
            return false;
        }
    }
    void reset(std::vector<Row> rows);
    void removeLeft(const std::unordered_map<Key, std::size_t>& wanted);
    void reorder(const std::unordered_map<Key, std::size_t>& wanted);
    void moveRow(std::vector<std::size_t>& positions, std::size_t from, std::size_t to);
    void rebuildIndex();

    Definition definition_;
    std::vector<std::unique_ptr<Row>> rows_;  // boxed: a move shifts pointers, not rows
    std::unordered_map<Key, int> index_;      // key -> row, rebuilt after each change
};

// A row made of a record (a scan's entry, a history row) and the texts its
// presenter makes of it; rows draw alike when their texts are equal.
template <typename Record, typename Cells>
struct RecordRow {
    Record record;
    Cells cells;
};

template <typename Record, typename Cells, typename Key>
class RecordTableModel : public KeyedTableModel<RecordRow<Record, Cells>, Key> {
public:
    using Row = RecordRow<Record, Cells>;
    using Base = KeyedTableModel<Row, Key>;

    // `cellsOf`: the presenter's texts of a record, in the current language.
    RecordTableModel(typename Base::Definition definition, std::function<Cells(const Record&)> cellsOf,
                     QObject* parent = nullptr)
        : Base(withTexts(std::move(definition)), parent), cellsOf_(std::move(cellsOf)) {}

    // Makes the rows those of these records, in this order.
    void setRecords(const std::vector<Record>& records) {
        std::vector<Row> rows;
        rows.reserve(records.size());
        for (const Record& record : records) rows.push_back({record, cellsOf_(record)});
        Base::setRows(std::move(rows));
    }
    const Record& recordAt(int row) const { return Base::rowAt(row).record; }
    // The texts and headers again, in the current language.
    void retranslate() {
        std::vector<Record> records;
        records.reserve(static_cast<std::size_t>(Base::rowCount()));
        for (int row = 0; row < Base::rowCount(); ++row) records.push_back(recordAt(row));
        setRecords(records);
        Base::headersChanged();
    }

private:
    static typename Base::Definition withTexts(typename Base::Definition definition) {
        if (!definition.same) definition.same = [](const Row& a, const Row& b) { return a.cells == b.cells; };
        return definition;
    }

    std::function<Cells(const Record&)> cellsOf_;
};

// ---- The one update algorithm ----

template <typename Row, typename Key>
void KeyedTableModel<Row, Key>::setRows(std::vector<Row> rows) {
    std::unordered_map<Key, std::size_t> wanted;  // key -> position in the new list
    wanted.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A key seen twice cannot be followed row by row: start afresh.
        if (!wanted.emplace(definition_.key(rows[i]), i).second) return reset(std::move(rows));
    }
    std::unordered_set<Key> present;
    present.reserve(rows_.size());
    for (const auto& row : rows_) present.insert(definition_.key(*row));

    removeLeft(wanted);
    reorder(wanted);

    // New rows, in runs: the rows above each run are already the new list's.
    for (std::size_t i = 0; i < rows.size();) {
        if (present.contains(definition_.key(rows[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < rows.size() && !present.contains(definition_.key(rows[end]))) ++end;
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
        std::vector<std::unique_ptr<Row>> added;
        for (std::size_t k = i; k < end; ++k) added.push_back(std::make_unique<Row>(std::move(rows[k])));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        endInsertRows();
        i = end;
    }

    // The newer values; only runs of rows that draw differently are redrawn.
    int first = -1;
    const auto flush = [&](int last) {
        if (first >= 0) emit dataChanged(index(first, 0), index(last, std::max(0, columnCount() - 1)));
        first = -1;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!present.contains(definition_.key(rows[i]))) {
            flush(static_cast<int>(i) - 1);
            continue;
        }
        const bool changed = !same(*rows_[i], rows[i]);
        *rows_[i] = std::move(rows[i]);
        if (changed && first < 0) first = static_cast<int>(i);
        if (!changed) flush(static_cast<int>(i) - 1);
    }
    flush(static_cast<int>(rows.size()) - 1);
    rebuildIndex();
}

template <typename Row, typename Key>
void KeyedTableModel<Row, Key>::reset(std::vector<Row> rows) {
    beginResetModel();
    rows_.clear();
    for (Row& row : rows) rows_.push_back(std::make_unique<Row>(std::move(row)));
    endResetModel();
    rebuildIndex();
}

template <typename Row, typename Key>
void KeyedTableModel<Row, Key>::removeLeft(const std::unordered_map<Key, std::size_t>& wanted) {
    const auto kept = [&](int row) { return wanted.contains(definition_.key(*rows_[static_cast<std::size_t>(row)])); };
    // In runs, from the bottom up, so the rows above keep their numbers.
    for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
        if (kept(last)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept(first - 1)) --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
}

template <typename Row, typename Key>
void KeyedTableModel<Row, Key>::reorder(const std::unordered_map<Key, std::size_t>& wanted) {
    // positions[i]: where the row now at i stands in the new list.
    std::vector<std::size_t> positions;
    positions.reserve(rows_.size());
    for (const auto& row : rows_) positions.push_back(wanted.at(definition_.key(*row)));
    const std::vector<bool> stays = rowsInOrder(positions);
    std::vector<std::size_t> ordered = positions;
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!stays[i]) moving.push_back(positions[i]);
    }
    std::sort(moving.begin(), moving.end());
    // Each moving row, in new-list order, goes right below the row that
    // precedes it in the new list; that row already stands where it belongs.
    for (const std::size_t position : moving) {
        const auto from = static_cast<std::size_t>(std::find(positions.begin(), positions.end(), position) -
                                                   positions.begin());
        const auto rank = static_cast<std::size_t>(std::lower_bound(ordered.begin(), ordered.end(), position) -
                                                   ordered.begin());
        std::size_t to = 0;
        if (rank > 0) {
            const std::size_t before = ordered[rank - 1];
            to = static_cast<std::size_t>(std::find(positions.begin(), positions.end(), before) - positions.begin()) + 1;
        }
        moveRow(positions, from, to);
    }
}

template <typename Row, typename Key>
void KeyedTableModel<Row, Key>::moveRow(std::vector<std::size_t>& positions, std::size_t from, std::size_t to) {
    // `to` counts rows as they stand before the move; from or from + 1 is no move.
    if (to == from || to == from + 1) return;
    beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(to));
    const auto shift = [&](auto& list) {
        if (to < from) {
            std::rotate(list.begin() + static_cast<std::ptrdiff_t>(to), list.begin() + static_cast<std::ptrdiff_t>(from),
                        list.begin() + static_cast<std::ptrdiff_t>(from) + 1);
        } else {
            std::rotate(list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                        list.begin() + static_cast<std::ptrdiff_t>(to));
        }
    };
    shift(rows_);
    shift(positions);
    endMoveRows();
}

template <typename Row, typename Key>
void KeyedTableModel<Row, Key>::rebuildIndex() {
    index_.clear();
    index_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) index_.emplace(definition_.key(*rows_[i]), static_cast<int>(i));
    // A list that was long once (a burst of processes) gives its room back.
    spare_room::shrinkBuckets(index_);
    spare_room::shrinkVector(rows_);
}

// ---- Reading ----

template <typename Row, typename Key>
QVariant KeyedTableModel<Row, Key>::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Row& row = rowAt(index.row());
    if (definition_.rowData) {
        if (QVariant value = definition_.rowData(row, role); value.isValid()) return value;
    }
    const Column& column = definition_.columns[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment);
    return column.data ? column.data(row, role) : QVariant();
}

template <typename Row, typename Key>
QVariant KeyedTableModel<Row, Key>::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole && definition_.header) return q(definition_.header(section));
    if (role == Qt::TextAlignmentRole && definition_.alignHeaders) {
        return QVariant::fromValue(definition_.columns[static_cast<std::size_t>(section)].alignment);
    }
    return {};
}

}  // namespace quarn
