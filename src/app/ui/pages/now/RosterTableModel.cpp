#include "app/ui/pages/now/RosterTableModel.h"

#include <unordered_set>

#include "app/ui/components/PlainText.h"

namespace quarn {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RosterTableModel::RosterTableModel(QObject* parent) : QAbstractTableModel(parent), columns_(RosterPresenter::columns()) {}

void RosterTableModel::retranslate() {
    columns_ = RosterPresenter::columns();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

void RosterTableModel::setGroups(const std::vector<AppGroup>& groups, double now,
                                 const std::unordered_map<std::string, std::string>& appIcons) {
    std::vector<RosterCells> target;
    target.reserve(groups.size());
    std::unordered_set<std::string> wanted;
    for (const auto& group : groups) {
        target.push_back(RosterPresenter::cells(group, now, appIcons));
        wanted.insert(group.id);
    }
    // 1. Rows whose group left the list go, from the bottom up.
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
        if (wanted.count(rows_[static_cast<std::size_t>(row)].id)) continue;
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    // 2. Walk the target order: move a row that sits further down up to its
    // place, insert a new one, update one that is already there.
    for (std::size_t i = 0; i < target.size(); ++i) {
        const int at = static_cast<int>(i);
        if (i < rows_.size() && rows_[i].id == target[i].id) {
            if (!(rows_[i] == target[i])) {
                rows_[i] = target[i];
                emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            }
            continue;
        }
        std::optional<std::size_t> found;
        for (std::size_t j = i + 1; j < rows_.size(); ++j) {
            if (rows_[j].id == target[i].id) {
                found = j;
                break;
            }
        }
        if (found) {
            const int from = static_cast<int>(*found);
            beginMoveRows({}, from, from, {}, at);
            RosterCells moved = std::move(rows_[*found]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + at, std::move(moved));
            endMoveRows();
            rows_[i] = target[i];
            emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            continue;
        }
        beginInsertRows({}, at, at);
        rows_.insert(rows_.begin() + at, target[i]);
        endInsertRows();
    }
}

int RosterTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RosterTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant RosterTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const RosterCells& cells = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case idRole: return q(cells.id);
        case symbolRole: return q(cells.kindSymbol);
        case appIconRole: return q(cells.appIcon.value_or(""));
        case kindRole: return static_cast<int>(cells.kind);
        case countRole: return q(cells.countText.value_or(""));
        case approximateRole: return cells.memoryApproximate;
        case tintRole:
            switch (column) {
                case cpu: return static_cast<int>(cells.cpuTint);
                case procs:
                case longest: return static_cast<int>(Tint::secondary);
                default: return static_cast<int>(Tint::primary);
            }
        case Qt::ToolTipRole:
            if (column == app) return plainToolTip(q(cells.name));
            [[fallthrough]];
        case Qt::DisplayRole:
            switch (column) {
                case app: return q(cells.name);
                case memory: return q(cells.memoryText);
                case cpu: return q(cells.cpuText);
                case procs: return q(cells.processCountText);
                case longest: return q(cells.longestRunningText);
                default: return {};
            }
        case Qt::TextAlignmentRole:
            if (column == app || column == owner) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant RosterTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
    if (role == Qt::DisplayRole) return q(columns_[static_cast<std::size_t>(section)].header);
    if (role == Qt::TextAlignmentRole) {
        if (section == app || section == owner) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

std::optional<int> RosterTableModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<std::string> RosterTableModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].id;
}

}  // namespace quarn
