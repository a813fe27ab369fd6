#include "app/ui/pages/growth/GrowthTableModel.h"

#include <algorithm>

#include "app/ui/components/PlainText.h"

namespace quarn {
namespace {

bool sameCells(const GrowthCells& a, const GrowthCells& b) {
    return a.displayName == b.displayName && a.processName == b.processName && a.firstText == b.firstText &&
           a.lastText == b.lastText && a.increaseText == b.increaseText && a.increaseTint == b.increaseTint &&
           a.rateText == b.rateText && a.rateTint == b.rateTint && a.spanText == b.spanText &&
           a.pidText == b.pidText && a.startedText == b.startedText && a.ownerText == b.ownerText;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

GrowthTableModel::GrowthTableModel(double minimumReliableSpan, QObject* parent)
    : QAbstractTableModel(parent), minimumReliableSpan_(minimumReliableSpan) {}

void GrowthTableModel::setRows(const std::vector<GrowthRow>& rows) {
    // Drop the rows that left, from the bottom up.
    for (int k = static_cast<int>(rows_.size()) - 1; k >= 0; --k) {
        const int64_t id = rows_[static_cast<std::size_t>(k)].id;
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const GrowthRow& r) { return r.id == id; });
        if (kept) continue;
        beginRemoveRows({}, k, k);
        rows_.erase(rows_.begin() + k);
        cells_.erase(cells_.begin() + k);
        endRemoveRows();
    }
    // Then walk the new order: update, move up or insert each row in turn.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int at = static_cast<int>(k);
        auto cells = GrowthBoardPresenter::cells(rows[k], minimumReliableSpan_);
        if (k < rows_.size() && rows_[k].id == rows[k].id) {
            rows_[k] = rows[k];
            if (!sameCells(cells_[k], cells)) {
                cells_[k] = std::move(cells);
                emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            }
            continue;
        }
        const auto found = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(k), rows_.end(),
                                        [&](const GrowthRow& r) { return r.id == rows[k].id; });
        if (found != rows_.end()) {
            const int from = static_cast<int>(found - rows_.begin());
            beginMoveRows({}, from, from, {}, at);
            std::rotate(rows_.begin() + at, rows_.begin() + from, rows_.begin() + from + 1);
            std::rotate(cells_.begin() + at, cells_.begin() + from, cells_.begin() + from + 1);
            endMoveRows();
            rows_[k] = rows[k];
            cells_[k] = std::move(cells);
            emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            continue;
        }
        beginInsertRows({}, at, at);
        rows_.insert(rows_.begin() + at, rows[k]);
        cells_.insert(cells_.begin() + at, std::move(cells));
        endInsertRows();
    }
}

void GrowthTableModel::retranslate() {
    for (std::size_t k = 0; k < rows_.size(); ++k) cells_[k] = GrowthBoardPresenter::cells(rows_[k], minimumReliableSpan_);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

std::optional<int> GrowthTableModel::rowOf(int64_t id) const {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        if (rows_[k].id == id) return static_cast<int>(k);
    }
    return std::nullopt;
}

std::optional<int64_t> GrowthTableModel::idAt(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].id;
}

int GrowthTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GrowthTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant GrowthTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& c = cells_[static_cast<std::size_t>(index.row())];
    if (role == idRole) return QVariant::fromValue<qlonglong>(c.id);
    switch (index.column()) {
        case name:
            if (role == Qt::DisplayRole) return q(c.displayName);
            if (role == subtitleRole && c.processName) return q(*c.processName);
            if (role == Qt::ToolTipRole) {
                return plainToolTip(q(c.processName ? c.displayName + " — " + *c.processName : c.displayName));
            }
            break;
        case firstLast:
            if (role == Qt::DisplayRole) return q(c.firstText);
            if (role == secondValueRole) return q(c.lastText);
            break;
        case increase:
            if (role == Qt::DisplayRole) return q(c.increaseText);
            if (role == tintRole) return static_cast<int>(c.increaseTint);
            break;
        case rate:
            if (role == Qt::DisplayRole) return q(c.rateText);
            if (role == tintRole) return static_cast<int>(c.rateTint);
            if (role == Qt::ToolTipRole && !c.rateHelp.empty()) return q(c.rateHelp);
            if (role == subtitleRole) return !c.rateReliable;  // the note is drawn small
            break;
        case span:
            if (role == Qt::DisplayRole) return q(c.spanText);
            if (role == tintRole) return static_cast<int>(Tint::secondary);
            break;
        case pid:
            if (role == Qt::DisplayRole) return q(c.pidText);
            if (role == tintRole) return static_cast<int>(Tint::secondary);
            break;
        case started:
            if (role == Qt::DisplayRole) return q(c.startedText);
            if (role == tintRole) return static_cast<int>(Tint::secondary);
            if (role == subtitleRole) return true;
            break;
        case owner:
            if (role == Qt::DisplayRole) return q(c.ownerText);
            if (role == tintRole) return static_cast<int>(Tint::secondary);
            break;
        default: break;
    }
    if (role == Qt::TextAlignmentRole) {
        const bool figure = index.column() == increase || index.column() == rate || index.column() == span ||
                            index.column() == pid;
        return QVariant::fromValue(Qt::AlignVCenter | (figure ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant GrowthTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    const auto headers = GrowthBoardPresenter::headers();
    if (section < 0 || section >= static_cast<int>(headers.size())) return {};
    return q(headers[static_cast<std::size_t>(section)]);
}

}  // namespace quarn
