// The group inspector's process list: one row per process of the group, in
// the group's order (largest memory first), keyed by the process's ProcKey.
// A new sample updates the rows in place: gone processes are removed, new
// ones inserted, a changed order is a layout change that carries the view's
// state along, and only changed texts are redrawn. A group of thousands of
// processes thus costs one item view, not a widget per process.
#pragma once

#include <QAbstractListModel>

#include <optional>
#include <vector>

#include "app/present/ProcessRowPresenter.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

class ProcessListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        subtitleRole = Qt::UserRole + 1,  // "pid %d · %@" (QString)
        memoryRole,                       // the memory figure (QString)
        metricRole,                       // source word and CPU (QString)
    };

    explicit ProcessListModel(QObject* parent = nullptr);

    // Makes the rows those of `processes`, in that order, with their texts
    // (`texts[i]` belongs to `processes[i]`).
    void setProcesses(const std::vector<EnrichedProcess>& processes, const std::vector<ProcessRowTexts>& texts);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const EnrichedProcess& processAt(int row) const { return rows_.at(static_cast<std::size_t>(row)).process; }
    const ProcessRowTexts& textsAt(int row) const { return rows_.at(static_cast<std::size_t>(row)).texts; }
    std::optional<int> rowOf(const ProcKey& key) const;

private:
    struct Row {
        EnrichedProcess process;
        ProcessRowTexts texts;
    };
    std::vector<Row> rows_;
};

}  // namespace quarn
