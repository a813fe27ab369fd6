#include "app/ui/pages/now/ProcessListModel.h"

#include <unordered_map>

#include "app/ui/components/PlainText.h"

namespace quarn {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ProcessListModel::ProcessListModel(QObject* parent) : QAbstractListModel(parent) {}

void ProcessListModel::setProcesses(const std::vector<EnrichedProcess>& processes,
                                    const std::vector<ProcessRowTexts>& texts) {
    std::unordered_map<ProcKey, std::size_t> wanted;  // key -> position in `processes`
    wanted.reserve(processes.size());
    for (std::size_t i = 0; i < processes.size(); ++i) wanted.emplace(processes[i].id(), i);
    if (wanted.size() != processes.size()) {
        // A key seen twice cannot be followed row by row; start afresh.
        beginResetModel();
        rows_.clear();
        for (std::size_t i = 0; i < processes.size(); ++i) rows_.push_back({processes[i], texts.at(i)});
        endResetModel();
        return;
    }

    // 1. Rows of processes that ended go, in runs from the bottom up.
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0;) {
        if (wanted.contains(rows_[static_cast<std::size_t>(row)].process.id())) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wanted.contains(rows_[static_cast<std::size_t>(first - 1)].process.id())) --first;
        beginRemoveRows({}, first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    // 2. New processes are added at the end for now.
    std::unordered_map<ProcKey, std::size_t> present;
    present.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) present.emplace(rows_[i].process.id(), i);
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (!present.contains(processes[i].id())) added.push_back(i);
    }
    if (!added.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        for (std::size_t i : added) {
            present.emplace(processes[i].id(), rows_.size());
            rows_.push_back({processes[i], texts.at(i)});
        }
        endInsertRows();
    }

    // 3. The group's order: one layout change that moves the view's
    // persistent state (hover, scroll anchor) with the rows.
    bool reordered = false;
    for (std::size_t i = 0; i < processes.size() && !reordered; ++i) {
        reordered = !(rows_[i].process.id() == processes[i].id());
    }
    if (reordered) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const ProcKey& key = rows_[static_cast<std::size_t>(index.row())].process.id();
            after.push_back(this->index(static_cast<int>(wanted.at(key)), index.column()));
        }
        std::vector<Row> ordered;
        ordered.reserve(rows_.size());
        for (const auto& process : processes) ordered.push_back(std::move(rows_[present.at(process.id())]));
        rows_ = std::move(ordered);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // 4. The newer figures; only rows whose texts changed are redrawn.
    int firstChanged = -1;
    int lastChanged = -1;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        Row& row = rows_[i];
        row.process = processes[i];
        if (texts.at(i) == row.texts) continue;
        row.texts = texts[i];
        if (firstChanged < 0) firstChanged = static_cast<int>(i);
        lastChanged = static_cast<int>(i);
    }
    if (firstChanged >= 0) emit dataChanged(index(firstChanged), index(lastChanged));
}

int ProcessListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const ProcessRowTexts& texts = rows_[static_cast<std::size_t>(index.row())].texts;
    switch (role) {
        case Qt::DisplayRole: return q(texts.name);
        case Qt::ToolTipRole: return plainToolTip(q(texts.name));
        case subtitleRole: return q(texts.subtitle);
        case memoryRole: return q(texts.memoryText);
        case metricRole: return q(texts.metricText);
        default: return {};
    }
}

std::optional<int> ProcessListModel::rowOf(const ProcKey& key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].process.id() == key) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace quarn
