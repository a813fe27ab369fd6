#include "app/ui/pages/input/InputTapTableModel.h"

#include <QApplication>
#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

InputTapTableModel::InputTapTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void InputTapTableModel::setTaps(const std::vector<EventTapInfo>& taps) {
    for (int k = static_cast<int>(taps_.size()) - 1; k >= 0; --k) {
        const std::string id = taps_[static_cast<std::size_t>(k)].id();
        if (std::any_of(taps.begin(), taps.end(), [&](const EventTapInfo& t) { return t.id() == id; })) continue;
        beginRemoveRows({}, k, k);
        taps_.erase(taps_.begin() + k);
        cells_.erase(cells_.begin() + k);
        endRemoveRows();
    }
    for (std::size_t k = 0; k < taps.size(); ++k) {
        const int at = static_cast<int>(k);
        const std::string id = taps[k].id();
        if (k < taps_.size() && taps_[k].id() == id) {
            if (!(taps_[k] == taps[k])) {
                taps_[k] = taps[k];
                cells_[k] = InputHealthPresenter::tapRow(taps[k]);
                emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            }
            continue;
        }
        const auto found = std::find_if(taps_.begin() + static_cast<std::ptrdiff_t>(k), taps_.end(),
                                        [&](const EventTapInfo& t) { return t.id() == id; });
        if (found != taps_.end()) {
            const int from = static_cast<int>(found - taps_.begin());
            beginMoveRows({}, from, from, {}, at);
            std::rotate(taps_.begin() + at, taps_.begin() + from, taps_.begin() + from + 1);
            std::rotate(cells_.begin() + at, cells_.begin() + from, cells_.begin() + from + 1);
            endMoveRows();
            taps_[k] = taps[k];
            cells_[k] = InputHealthPresenter::tapRow(taps[k]);
            emit dataChanged(index(at, 0), index(at, columnCount_ - 1));
            continue;
        }
        beginInsertRows({}, at, at);
        taps_.insert(taps_.begin() + at, taps[k]);
        cells_.insert(cells_.begin() + at, InputHealthPresenter::tapRow(taps[k]));
        endInsertRows();
    }
}

void InputTapTableModel::retranslate() {
    for (std::size_t k = 0; k < taps_.size(); ++k) cells_[k] = InputHealthPresenter::tapRow(taps_[k]);
    if (!taps_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

int InputTapTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(taps_.size());
}

int InputTapTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant InputTapTableModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= rowCount()) return {};
    const InputTapRow& cells = cells_[static_cast<std::size_t>(index.row())];
    const QPalette palette = QApplication::palette();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                // The owner with its ACTIVE mark, over its PID; neither mark nor PID is translated.
                case processColumn:
                    return q(cells.name + (cells.activeBadge ? "  ACTIVE" : "") + "\n" + cells.pid);
                case modeColumn: return q(cells.mode.text);
                case enabledColumn: return q(cells.enabled.text);
                case pointColumn: return q(cells.point);
                case avgColumn: return q(cells.avgLatency.text);
                case maxColumn: return q(cells.maxLatency);
                case eventsColumn: return q(cells.events);
                default: return {};
            }
        case Qt::ForegroundRole:
            switch (column) {
                case modeColumn: return Palette::color(cells.mode.tint, palette);
                case enabledColumn: return Palette::color(cells.enabled.tint, palette);
                case pointColumn:
                case eventsColumn: return Palette::color(Tint::secondary, palette);
                case avgColumn: return Palette::color(cells.avgLatency.tint, palette);
                case maxColumn: return Palette::color(Tint::tertiary, palette);
                default: return Palette::color(Tint::primary, palette);
            }
        case Qt::FontRole:
            switch (column) {
                case avgColumn: return Typography::monospacedDigits(Typography::font(TextStyle::caption));
                case maxColumn: return Typography::monospacedDigits(Typography::font(TextStyle::caption2));
                case pointColumn:
                case eventsColumn: return Typography::font(TextStyle::caption2);
                case processColumn: return Typography::font(TextStyle::body);
                default: return Typography::font(TextStyle::caption);
            }
        case Qt::ToolTipRole:
            if (column == eventsColumn) return plainToolTip(q(cells.events));
            return {};
        default: return {};
    }
}

QVariant InputTapTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_ || role != Qt::DisplayRole) return {};
    return q(InputHealthPresenter::columnHeaders()[static_cast<std::size_t>(section)]);
}

}  // namespace quarn
