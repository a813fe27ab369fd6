// The group inspector's process list: one row per process of the group, in
// the group's order (largest memory first), keyed by the process's ProcKey
// and updated in place by each sample; only changed texts are redrawn. A
// group of thousands of processes thus costs one item view, not a widget
// per process.
#pragma once

#include <optional>
#include <vector>

#include "app/present/now/ProcessRowPresenter.h"
#include "app/ui/components/KeyedTableModel.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

// A process and its texts.
struct ProcessListRow {
    EnrichedProcess process;
    ProcessRowTexts texts;
};

class ProcessListModel final : public KeyedTableModel<ProcessListRow, ProcKey> {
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

    const EnrichedProcess& processAt(int row) const { return rowAt(row).process; }
    const ProcessRowTexts& textsAt(int row) const { return rowAt(row).texts; }
};

}  // namespace quarn
