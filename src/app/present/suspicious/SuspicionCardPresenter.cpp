/*
 * Turns one suspicion into the texts and controls of its card: a severity colour, one-line texts,
 * process rows, an optional batch stop and a show-all toggle. content calls the rest. Zombie cards
 * offer to stop the distinct parents found in byPid. Other cards offer to stop their manageable
 * processes when at least two qualify. Both lists pass canManage and action_rules::batchMayStop.
 * drawsSame compares cards by what is drawn, not by the processes in a batch.
 */
#include "app/present/suspicious/SuspicionCardPresenter.h"

#include <algorithm>
#include <tuple>

#include "app/model/ActionRules.h"
#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

// The sample state that row treats as a zombie.
constexpr int32_t zombieState = 5;

// A check that converts to false refuses every process, so without a check nothing is manageable.
bool allowed(const ManageCheck& canManage, const ProcessSample& sample) { return canManage && canManage(sample); }

}  // namespace

// 1 is orange and 2 is red; any other value, such as 0 or 3, is secondary.
Tint SuspicionCardPresenter::severityTint(int64_t severity) {
    if (severity == 1) return Tint::orange;
    if (severity == 2) return Tint::red;
    return Tint::secondary;
}

// A card counts as a zombie card only by its id, not by the states of its processes.
bool SuspicionCardPresenter::isZombieCard(const Suspicion& item) { return item.id == "zombie"; }

// Keeps the card's process order and copies each process that passes both checks.
std::vector<EnrichedProcess> SuspicionCardPresenter::manageable(const Suspicion& item, const ManageCheck& canManage,
                                                                std::optional<int32_t> collectorPid) {
    std::vector<EnrichedProcess> out;
    for (const auto& process : item.processes) {
        if (allowed(canManage, process.sample) && action_rules::batchMayStop(process, collectorPid)) {
            out.push_back(process);
        }
    }
    return out;
}

// Only parent pids above 1 are taken, so pid 0 and 1 are never offered. Sorting and removing
// repeats means a parent of several zombies appears once, and parents come out in pid order.
// Parents that are missing from byPid or fail either check are skipped.
std::vector<EnrichedProcess> SuspicionCardPresenter::parents(const Suspicion& item,
                                                             const std::unordered_map<int32_t, EnrichedProcess>& byPid,
                                                             const ManageCheck& canManage,
                                                             std::optional<int32_t> collectorPid) {
    std::vector<int32_t> pids;
    for (const auto& process : item.processes) {
        if (process.sample.ppid > 1) pids.push_back(process.sample.ppid);
    }
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    std::vector<EnrichedProcess> out;
    for (const int32_t pid : pids) {
        const auto found = byPid.find(pid);
        if (found == byPid.end() || !allowed(canManage, found->second.sample)) continue;
        if (action_rules::batchMayStop(found->second, collectorPid)) out.push_back(found->second);
    }
    return out;
}

SuspicionRowTexts SuspicionCardPresenter::row(const EnrichedProcess& process, const ManageCheck& canManage) {
    SuspicionRowTexts texts;
    texts.key = process.sample.key;
    texts.pidText = std::to_string(process.pid());
    texts.name = outside_text::line(process.sample.name);
    const bool zombie = process.sample.state == zombieState;
    // Only a zombie row names its parent.
    if (zombie) texts.parentText = T("parent %d", process.sample.ppid);
    texts.memoryText = Fmt::bytes(process.memory());
    texts.manageable = allowed(canManage, process.sample);
    if (texts.manageable) {
        texts.help = T("Stop this process");
    } else {
        // An unmanageable row explains why: a zombie has already exited, and anything else is
        // taken as needing elevated privileges.
        texts.help = zombie ? T("Zombie, already exited") : T("System process; needs elevated privileges");
    }
    return texts;
}

SuspicionCardContent SuspicionCardPresenter::content(const Suspicion& item, bool expanded,
                                                     const std::unordered_map<int32_t, EnrichedProcess>& byPid,
                                                     const ManageCheck& canManage,
                                                     std::optional<int32_t> collectorPid) {
    SuspicionCardContent card;
    card.severityTint = severityTint(item.severity);
    // Titles name the processes a rule found: each stays on its line, as typed.
    card.rule = outside_text::line(item.rule);
    card.title = outside_text::line(item.title);
    card.detail = outside_text::line(item.detail);
    const int64_t memory = item.memory();
    // memoryText stays empty when the card's memory is zero or less.
    if (memory >= 1) card.memoryText = Fmt::bytes(memory);

    if (isZombieCard(item)) {
        card.zombieNote =
            T("Zombies have already exited; kill does nothing. Only the parent reaping them (or stopping the parent) "
              "removes them.");
        auto found = parents(item, byPid, canManage, collectorPid);
        // A zombie card shows its batch with one qualifying parent. Other cards need two
        // manageable processes.
        if (!found.empty()) {
            const auto count = static_cast<int64_t>(found.size());
            card.batch = SuspicionBatch{T("Stop parent (%d)", count),
                                        T("A zombie cannot be stopped directly; only its parent can reap it"),
                                        std::move(found), T("Stop parent")};
        }
    } else {
        auto found = manageable(item, canManage, collectorPid);
        if (found.size() >= 2) {
            const auto count = static_cast<int64_t>(found.size());
            card.batch = SuspicionBatch{T("Stop all (%d)", count), T("Stop every manageable process in this group"),
                                        std::move(found), T("Stop")};
        }
    }

    // When total exceeds collapsedRows, a collapsed card shows the first collapsedRows rows with
    // "Show all N", and an expanded card shows all rows with "Collapse". At or below the limit,
    // every row is shown and toggleText stays empty.
    const std::size_t total = item.processes.size();
    const bool collapsible = total > collapsedRows;
    const std::size_t shown = expanded || !collapsible ? total : collapsedRows;
    for (std::size_t i = 0; i < shown; ++i) card.rows.push_back(row(item.processes[i], canManage));
    if (collapsible) card.toggleText = expanded ? T("Collapse") : T("Show all %d", static_cast<int64_t>(total));
    return card;
}

bool SuspicionCardPresenter::drawsSame(const SuspicionCardContent& a, const SuspicionCardContent& b) {
    // Only the batch's text, help and verb are compared. Two cards whose batches stop different
    // processes of the same count therefore draw the same.
    const auto batchTexts = [](const std::optional<SuspicionBatch>& batch) {
        return batch ? std::optional(std::tie(batch->text, batch->help, batch->verb)) : std::nullopt;
    };
    return a.severityTint == b.severityTint && a.rule == b.rule && a.title == b.title && a.detail == b.detail &&
           a.memoryText == b.memoryText && a.zombieNote == b.zombieNote && a.rows == b.rows &&
           a.toggleText == b.toggleText && batchTexts(a.batch) == batchTexts(b.batch);
}

std::string SuspicionCardPresenter::rulesCaption() {
    return T("Rules: unmanaged · duplicates · idle dev processes · memory hogs · zombies · compositor");
}

std::string SuspicionCardPresenter::rescanText() { return T("Rescan"); }

std::string SuspicionCardPresenter::emptyIcon() { return "checkmark.shield"; }

std::string SuspicionCardPresenter::emptyTitle() { return T("No suspicious processes"); }

std::string SuspicionCardPresenter::emptyMessage() {
    return T("Based on the process tree, ownership and memory use. Rescan also reads open files, which refines who "
             "owns a process.");
}

}  // namespace quarn
