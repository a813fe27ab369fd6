#include "app/ui/pages/disk/DiskTableModel.h"

#include <QApplication>
#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

bool sameCells(const DiskRowCells& a, const DiskRowCells& b) {
    return a.name == b.name && a.symbol == b.symbol && a.leftoverBadge == b.leftoverBadge &&
           a.probableMarker == b.probableMarker && a.probableHelp == b.probableHelp && a.total == b.total &&
           a.bundle == b.bundle && a.data == b.data && a.cache == b.cache && a.items == b.items;
}

}  // namespace

DiskTableModel::DiskTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DiskTableModel::setRows(const std::vector<AppDiskUsage>& usage) {
    // Drop the rows that left, from the bottom up.
    for (int k = static_cast<int>(entries_.size()) - 1; k >= 0; --k) {
        const std::string& id = entries_[static_cast<std::size_t>(k)].id;
        const bool kept = std::any_of(usage.begin(), usage.end(), [&](const AppDiskUsage& e) { return e.id == id; });
        if (kept) continue;
        beginRemoveRows({}, k, k);
        entries_.erase(entries_.begin() + k);
        cells_.erase(cells_.begin() + k);
        endRemoveRows();
    }
    // Then walk the new order: update, move up or insert each row in turn.
    for (std::size_t k = 0; k < usage.size(); ++k) {
        const int at = static_cast<int>(k);
        auto cells = DiskPagePresenter::row(usage[k]);
        if (k < entries_.size() && entries_[k].id == usage[k].id) {
            entries_[k] = usage[k];
            if (!sameCells(cells_[k], cells)) {
                cells_[k] = std::move(cells);
                emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            }
            continue;
        }
        const auto found = std::find_if(entries_.begin() + static_cast<std::ptrdiff_t>(k), entries_.end(),
                                        [&](const AppDiskUsage& e) { return e.id == usage[k].id; });
        if (found != entries_.end()) {
            const int from = static_cast<int>(found - entries_.begin());
            beginMoveRows({}, from, from, {}, at);
            std::rotate(entries_.begin() + at, entries_.begin() + from, entries_.begin() + from + 1);
            std::rotate(cells_.begin() + at, cells_.begin() + from, cells_.begin() + from + 1);
            endMoveRows();
            entries_[k] = usage[k];
            cells_[k] = std::move(cells);
            emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            continue;
        }
        beginInsertRows({}, at, at);
        entries_.insert(entries_.begin() + at, usage[k]);
        cells_.insert(cells_.begin() + at, std::move(cells));
        endInsertRows();
    }
}

std::optional<int> DiskTableModel::rowOf(const std::string& id) const {
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        if (entries_[k].id == id) return static_cast<int>(k);
    }
    return std::nullopt;
}

std::optional<std::string> DiskTableModel::idAt(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    return entries_[static_cast<std::size_t>(row)].id;
}

const DiskRowCells* DiskTableModel::cellsAt(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return &cells_[static_cast<std::size_t>(row)];
}

void DiskTableModel::retranslate() {
    for (std::size_t k = 0; k < entries_.size(); ++k) cells_[k] = DiskPagePresenter::row(entries_[k]);
    if (!entries_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

int DiskTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int DiskTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant DiskTableModel::data(const QModelIndex& index, int role) const {
    const DiskRowCells* cells = cellsAt(index.row());
    if (cells == nullptr) return {};
    const int column = index.column();
    switch (role) {
        case idRole: return q(cells->id);
        case symbolRole: return q(cells->symbol);
        case tintRole: return static_cast<int>(cells->symbolTint);
        case badgeRole: return q(cells->leftoverBadge);
        case markerRole: return cells->probableMarker;
        case Qt::ToolTipRole:
            if (column == appColumn && cells->probableMarker) return q(cells->probableHelp);
            return {};
        case Qt::TextAlignmentRole:
            if (column == appColumn) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            if (column == itemsColumn) return QVariant::fromValue(Qt::AlignCenter);
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::FontRole:
            if (column == appColumn) return Typography::font(TextStyle::body, QFont::Medium);
            if (column == totalColumn) return Typography::monospacedDigits(Typography::font(TextStyle::body, QFont::Medium));
            return Typography::monospacedDigits(Typography::font(TextStyle::body));
        case Qt::ForegroundRole: {
            const QPalette palette = QApplication::palette();
            if (column == appColumn || column == totalColumn) return Palette::color(Tint::primary, palette);
            if (column == itemsColumn) return Palette::color(Tint::tertiary, palette);
            return Palette::color(Tint::secondary, palette);
        }
        case Qt::DisplayRole:
            switch (column) {
                case appColumn: return q(cells->name);
                case totalColumn: return q(cells->total);
                case bundleColumn: return q(cells->bundle);
                case dataColumn: return q(cells->data);
                case cacheColumn: return q(cells->cache);
                case itemsColumn: return q(cells->items);
                default: return {};
            }
        default: return {};
    }
}

QVariant DiskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
    if (role == Qt::DisplayRole) return q(DiskPagePresenter::columnHeaders()[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole) {
        if (section == itemsColumn) return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue((section == appColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    return {};
}

}  // namespace quarn
