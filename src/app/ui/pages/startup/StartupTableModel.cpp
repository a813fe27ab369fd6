#include "app/ui/pages/startup/StartupTableModel.h"

#include <QApplication>
#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

StartupTableModel::StartupTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void StartupTableModel::setRows(const std::vector<StartupItem>& items) {
    for (int k = static_cast<int>(items_.size()) - 1; k >= 0; --k) {
        const std::string& path = items_[static_cast<std::size_t>(k)].path;
        const bool kept = std::any_of(items.begin(), items.end(), [&](const StartupItem& i) { return i.path == path; });
        if (kept) continue;
        beginRemoveRows({}, k, k);
        items_.erase(items_.begin() + k);
        cells_.erase(cells_.begin() + k);
        endRemoveRows();
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const int at = static_cast<int>(k);
        if (k < items_.size() && items_[k].path == items[k].path) {
            if (!(items_[k] == items[k])) {
                items_[k] = items[k];
                cells_[k] = StartupPresenter::row(items[k]);
                emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            }
            continue;
        }
        const auto found = std::find_if(items_.begin() + static_cast<std::ptrdiff_t>(k), items_.end(),
                                        [&](const StartupItem& i) { return i.path == items[k].path; });
        if (found != items_.end()) {
            const int from = static_cast<int>(found - items_.begin());
            beginMoveRows({}, from, from, {}, at);
            std::rotate(items_.begin() + at, items_.begin() + from, items_.begin() + from + 1);
            std::rotate(cells_.begin() + at, cells_.begin() + from, cells_.begin() + from + 1);
            endMoveRows();
            items_[k] = items[k];
            cells_[k] = StartupPresenter::row(items[k]);
            emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            continue;
        }
        beginInsertRows({}, at, at);
        items_.insert(items_.begin() + at, items[k]);
        cells_.insert(cells_.begin() + at, StartupPresenter::row(items[k]));
        endInsertRows();
    }
}

std::optional<int> StartupTableModel::rowOf(const std::string& path) const {
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (items_[k].path == path) return static_cast<int>(k);
    }
    return std::nullopt;
}

std::optional<std::string> StartupTableModel::pathAt(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    return items_[static_cast<std::size_t>(row)].path;
}

void StartupTableModel::retranslate() {
    for (std::size_t k = 0; k < items_.size(); ++k) cells_[k] = StartupPresenter::row(items_[k]);
    if (!items_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

int StartupTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int StartupTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant StartupTableModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= rowCount()) return {};
    const StartupRowText& cells = cells_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const QPalette palette = QApplication::palette();
    switch (role) {
        case pathRole: return q(cells.path);
        case programRole: return q(cells.program);
        case symbolRole: return q(cells.symbol);
        case tintRole: return static_cast<int>(cells.symbolTint);
        case Qt::ToolTipRole:
            if (column == pathColumn) return plainToolTip(q(cells.shownPath));
            return {};
        case Qt::FontRole:
            switch (column) {
                case itemColumn: return Typography::font(TextStyle::body, QFont::Medium);
                case runningColumn: return Typography::monospacedDigits(Typography::font(TextStyle::caption2));
                case pathColumn: return Typography::font(TextStyle::caption2);
                case appColumn: return Typography::font(TextStyle::body);
                default: return Typography::font(TextStyle::caption);
            }
        case Qt::ForegroundRole:
            switch (column) {
                case scopeColumn: return Palette::color(Tint::secondary, palette);
                case runningColumn: return Palette::color(cells.pid.tint, palette);
                case loginColumn: return Palette::color(cells.loginState.tint, palette);
                case keepAliveColumn: return Palette::color(cells.keepAlive.tint, palette);
                case pathColumn: return Palette::color(Tint::tertiary, palette);
                default: return Palette::color(Tint::primary, palette);
            }
        case Qt::DisplayRole:
            switch (column) {
                case appColumn: return q(cells.owner);
                case itemColumn: return q(cells.label);
                case scopeColumn: return q(cells.scope);
                case runningColumn: return q(cells.pid.text);
                case loginColumn: return q(cells.loginState.text);
                case keepAliveColumn: return q(cells.keepAlive.text);
                case pathColumn: return q(cells.shownPath);
                default: return {};
            }
        default: return {};
    }
}

QVariant StartupTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
    if (role == Qt::DisplayRole) return q(StartupPresenter::columnHeaders()[static_cast<std::size_t>(section)]);
    return {};
}

}  // namespace quarn
