/*
 * Keeps the heat table's rows in step with a new list by key, sending Qt's removal, move, insert
 * and change signals instead of a full reset. rows_ holds the records and cells_ holds the
 * presenter's texts for each record, always at the same index. setRows, retranslate and data all
 * depend on the two vectors staying parallel. data and headerData return those texts plus custom
 * roles for tint, self badge, kind and text style.
 */
#include "app/ui/pages/thermal/HeatTableModel.h"

#include <algorithm>

#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Every field is compared, so setRows signals a row only when something it shows has changed.
bool sameCells(const HeatCells& a, const HeatCells& b) {
    return a.name == b.name && a.showSelfBadge == b.showSelfBadge && a.kind == b.kind && a.energy == b.energy &&
           a.energyTint == b.energyTint && a.average == b.average && a.peak == b.peak && a.cpu == b.cpu &&
           a.cpuTint == b.cpuTint && a.samples == b.samples;
}

}  // namespace

void HeatTableModel::setRows(const std::vector<HeatRow>& rows) {
    // The first pass removes rows whose key is no longer present. It walks backwards so that each
    // erase leaves the indexes still to be visited unchanged.
    for (int k = static_cast<int>(rows_.size()) - 1; k >= 0; --k) {
        const auto& key = rows_[static_cast<std::size_t>(k)].usage.key;
        if (std::any_of(rows.begin(), rows.end(), [&](const HeatRow& r) { return r.usage.key == key; })) continue;
        beginRemoveRows({}, k, k);
        rows_.erase(rows_.begin() + k);
        cells_.erase(cells_.begin() + k);
        endRemoveRows();
    }
    // The second pass fixes position k to hold rows[k] by key. The key may already be at k
    // (update), further down (move it up) or missing (insert).
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int at = static_cast<int>(k);
        auto cells = HeatBoardPresenter::cells(rows[k]);
        if (k < rows_.size() && rows_[k].usage.key == rows[k].usage.key) {
            // The record is always replaced, but a change is signalled only when the displayed
            // texts differ.
            rows_[k] = rows[k];
            if (!sameCells(cells_[k], cells)) {
                cells_[k] = std::move(cells);
                emit dataChanged(index(at, 0), index(at, columnCount() - 1));
            }
            continue;
        }
        // The search starts at k because positions before k are already final.
        const auto found = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(k), rows_.end(),
                                        [&](const HeatRow& r) { return r.usage.key == rows[k].usage.key; });
        if (found != rows_.end()) {
            // from is always greater than at here, because a match at k was handled above. This
            // keeps Qt's rule that a move's destination lies outside the moved row.
            const int from = static_cast<int>(found - rows_.begin());
            beginMoveRows({}, from, from, {}, at);
            // For example, rows_ [A,B,C] with new order [C,A,B]: at k=0, C is found at 2, and
            // rotating [0,3) around 2 gives [C,A,B], which is then updated in place.
            std::rotate(rows_.begin() + at, rows_.begin() + from, rows_.begin() + from + 1);
            std::rotate(cells_.begin() + at, cells_.begin() + from, cells_.begin() + from + 1);
            endMoveRows();
            rows_[k] = rows[k];
            cells_[k] = std::move(cells);
            emit dataChanged(index(at, 0), index(at, columnCount() - 1));
            continue;
        }
        beginInsertRows({}, at, at);
        rows_.insert(rows_.begin() + at, rows[k]);
        cells_.insert(cells_.begin() + at, std::move(cells));
        endInsertRows();
    }
}

void HeatTableModel::retranslate() {
    // The presenter's texts depend on the language, so every row's cells are rebuilt, and then all
    // cells and the header are reported as changed.
    for (std::size_t k = 0; k < rows_.size(); ++k) cells_[k] = HeatBoardPresenter::cells(rows_[k]);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int HeatTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Six columns, one for each HeatColumn case handled in data.
int HeatTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QVariant HeatTableModel::data(const QModelIndex& index, int role) const {
    // Guards against a view asking for a row that a removal has just taken away.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& c = cells_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<HeatColumn>(index.column());
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignVCenter | (column == HeatColumn::name ? Qt::AlignLeft : Qt::AlignRight));
    }
    switch (column) {
        case HeatColumn::name:
            if (role == Qt::DisplayRole) return q(c.name);
            if (role == selfRole) return c.showSelfBadge;
            // kind is returned only when the row has one, so the delegate treats an empty string
            // as "no kind line".
            if (role == kindRole && c.kind) return q(*c.kind);
            break;
        case HeatColumn::energyWh:
            if (role == Qt::DisplayRole) return q(c.energy);
            if (role == tintRole) return static_cast<int>(c.energyTint);
            break;
        case HeatColumn::avgWatts:
            if (role == Qt::DisplayRole) return q(c.average);
            break;
        case HeatColumn::peakWatts:
            if (role == Qt::DisplayRole) return q(c.peak);
            // Peak and samples always use the secondary tint and caption style, whatever the row
            // holds.
            if (role == tintRole) return static_cast<int>(Tint::secondary);
            if (role == styleRole) return static_cast<int>(TextStyle::caption);
            break;
        case HeatColumn::cpuAvg:
            if (role == Qt::DisplayRole) return q(c.cpu);
            if (role == tintRole) return static_cast<int>(c.cpuTint);
            break;
        case HeatColumn::samples:
            if (role == Qt::DisplayRole) return q(c.samples);
            if (role == tintRole) return static_cast<int>(Tint::secondary);
            if (role == styleRole) return static_cast<int>(TextStyle::caption);
            break;
    }
    return {};
}

QVariant HeatTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignVCenter | (section == 0 ? Qt::AlignLeft : Qt::AlignRight));
    }
    // Vertical headers and non-display roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    const auto headers = HeatBoardPresenter::headers();
    // Guards against a section beyond the presenter's header list.
    if (section < 0 || section >= static_cast<int>(headers.size())) return {};
    return q(headers[static_cast<std::size_t>(section)]);
}

}  // namespace quarn
