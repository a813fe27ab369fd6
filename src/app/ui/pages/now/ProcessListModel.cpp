/*
 * Defines the keyed model behind the inspector's process list. Rows are keyed by process id, a row
 * counts as unchanged when its texts are equal, and a single column answers the display, tooltip
 * and three custom roles from texts computed beforehand.
 */
#include "app/ui/pages/now/ProcessListModel.h"

#include "app/ui/components/PlainText.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<ProcessListRow, ProcKey>;

Model::Definition definition() {
    Model::Definition list;
    list.key = [](const ProcessListRow& row) { return row.process.id(); };
    // Only the texts are compared, so a process whose other fields change but whose texts stay the
    // same is not redrawn.
    list.same = [](const ProcessListRow& a, const ProcessListRow& b) { return a.texts == b.texts; };
    // Any role not listed gets an empty QVariant.
    list.columns = {{Qt::AlignLeft | Qt::AlignVCenter, [](const ProcessListRow& row, int role) -> QVariant {
                         const ProcessRowTexts& texts = row.texts;
                         switch (role) {
                             case Qt::DisplayRole: return q(texts.name);
                             case Qt::ToolTipRole: return plainToolTip(q(texts.name));
                             case ProcessListModel::subtitleRole: return q(texts.subtitle);
                             case ProcessListModel::memoryRole: return q(texts.memoryText);
                             case ProcessListModel::metricRole: return q(texts.metricText);
                             default: return {};
                         }
                     }}};
    return list;
}

}  // namespace

ProcessListModel::ProcessListModel(QObject* parent) : KeyedTableModel(definition(), parent) {}

void ProcessListModel::setProcesses(const std::vector<EnrichedProcess>& processes,
                                    const std::vector<ProcessRowTexts>& texts) {
    std::vector<ProcessListRow> rows;
    rows.reserve(processes.size());
    // texts.at(i) throws std::out_of_range when texts is shorter than processes; extra texts are
    // ignored.
    for (std::size_t i = 0; i < processes.size(); ++i) rows.push_back({processes[i], texts.at(i)});
    setRows(std::move(rows));
}

}  // namespace quarn
