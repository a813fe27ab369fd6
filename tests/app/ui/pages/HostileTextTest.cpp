// Names from outside (processes, apps, folders, labels, evidence) drawn on
// every page, inspector, sheet and alert exactly as typed: never as markup,
// on one line where the place is one line, and with bidirectional controls
// shown as code points. A name that restyled the stop confirmation or hid
// its path, spilled over two table rows, or posed as "exe.png" fails here.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

#include <functional>
#include <memory>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/InspectorState.h"
#include "app/model/LiveState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/EvidenceList.h"
#include "app/ui/components/VerdictCard.h"
#include "app/ui/menubar/MenuBarPanel.h"
#include "app/ui/pages/disk/DiskView.h"
#include "app/ui/pages/growth/GrowthView.h"
#include "app/ui/pages/now/GroupDetailView.h"
#include "app/ui/pages/now/NowView.h"
#include "app/ui/pages/process/NoteSheet.h"
#include "app/ui/pages/process/ProcessConfirmAlert.h"
#include "app/ui/pages/process/ProcessDetailView.h"
#include "app/ui/pages/startup/StartupView.h"
#include "app/ui/shell/PageFactory.h"
#include "app/ui/shell/ToastBar.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

constexpr double now = 1'700'000'100.0;

// Each hostile name with the one-line form it must be drawn in.
struct Hostile {
    // The raw name handed to the model and its services.
    std::string typed;
    // The text that must turn up somewhere in what is drawn. For the markup names it equals the
    // typed text, so a view that parsed them as HTML would drop the tags and fail the search.
    QString drawn;
};
// A function-local static, so every helper and test sees the same six entries in the same order.
// SetUp builds groups in this order, and the inspector test pairs a name with a group by its
// position here.
const std::vector<Hostile>& hostileNames() {
    // The newline name must collapse to a space, and the right-to-left override must appear as the
    // literal text <U+202E>. The rest pass unchanged, including the already-escaped a&lt;b, which
    // would read as a<b if parsed as HTML.
    static const std::vector<Hostile> names = {
        {"qmark<b>hiddenword", "qmark<b>hiddenword"},
        {"<font color=red size=7>BIG", "<font color=red size=7>BIG"},
        {"<img src=x>", "<img src=x>"},
        {"a&lt;b", "a&lt;b"},
        {"line1\nline2", "line1 line2"},
        {"\u202Egnp.exe", "<U+202E>gnp.exe"},
    };
    return names;
}

// Scans each UTF-16 unit for a bidirectional formatting character: the embeddings and overrides
// U+202A–U+202E, the isolates U+2066–U+2069, the marks U+200E and U+200F, and U+061C. All of these
// lie in the BMP, so checking unit by unit misses none of them.
bool holdsBidiControl(const QString& text) {
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
            u == 0x061C) {
            return true;
        }
    }
    return false;
}

// What Qt draws for a tooltip: markup when it might be some, else the text.
QString drawnToolTip(const QString& tip) {
    // Qt::mightBeRichText is a heuristic. A tip that looks plain is returned as it is. Any other
    // tip is parsed as HTML and flattened, so a name placed raw in a tooltip would lose its tags
    // and fail the search for its drawn form.
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Everything one widget tree draws as text, checked on the way.
class Drawn {
public:
    // The where text becomes a SCOPED_TRACE, so each failed expectation names the page or sheet.
    // Labels are checked for PlainText, and tooltips and the cells of any item view are flattened
    // and passed to take, which checks them and stores them.
    void collect(QWidget* root, const std::string& where) {
        SCOPED_TRACE(where);
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        // findChildren returns only descendants, so the root goes first. Without it, a root that
        // is itself a label or a message box would be skipped.
        widgets.prepend(root);
        for (QWidget* widget : widgets) {
            // Empty labels, such as icon holders and spacers, are left out of the format check.
            if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->text().isEmpty()) {
                // With Qt::AutoText, a name like qmark<b>hiddenword would be drawn as bold markup,
                // so only PlainText passes.
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
                take(label->text());
            }
            if (!widget->toolTip().isEmpty()) take(drawnToolTip(widget->toolTip()));
            // Views with no model are skipped. The model is walked from the invisible root index.
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
                collectModel(*view->model(), QModelIndex());
            }
        }
    }

    void take(const QString& text) {
        // Every collected text must be free of bidi controls. The newline check catches only the
        // line1/line2 name; newlines that belong to the view itself are allowed where the callers
        // split or permit them.
        EXPECT_FALSE(holdsBidiControl(text)) << text.toStdString();
        EXPECT_FALSE(text.contains("line1\nline2")) << text.toStdString();
        texts_.append(text);
    }

    // Every hostile name is drawn somewhere in its one-line form.
    void expectEveryName(const std::string& where) const {
        for (const auto& name : hostileNames()) {
            const bool found = std::any_of(texts_.begin(), texts_.end(),
                                           [&](const QString& text) { return text.contains(name.drawn); });
            EXPECT_TRUE(found) << where << ": " << name.drawn.toStdString() << " is not drawn";
        }
    }

private:
    // Walks depth first. For each row, children are looked for only under its column 0, which is
    // where tree models hang them.
    void collectModel(const QAbstractItemModel& model, const QModelIndex& parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                const QString display = model.data(index, Qt::DisplayRole).toString();
                // A cell may hold two lines of its own (a name over its PID); the name keeps to one.
                for (const QString& line : display.split('\n')) take(line);
                // A cell tooltip goes through the same HTML flattening as a widget tooltip.
                const QString tip = model.data(index, Qt::ToolTipRole).toString();
                if (!tip.isEmpty()) take(drawnToolTip(tip));
            }
            // Recurses into the rows under this row's first cell.
            if (model.hasChildren(model.index(row, 0, parent))) collectModel(model, model.index(row, 0, parent));
        }
    }

    // Every checked text, in the order collected; only expectEveryName reads it.
    QStringList texts_;
};

// Puts the name into every field a view might draw: process name, path, attribution display,
// bundle path and evidence line. The pid is used to make the key and the attribution key distinct
// for each process.
EnrichedProcess process(int32_t pid, const std::string& name) {
    EnrichedProcess p;
    p.sample.key = {pid, 1'700'000'000};
    p.sample.ppid = 1;
    p.sample.uid = 501;
    p.sample.name = name;
    p.sample.path = "/opt/" + name + "/bin";
    // 4 GiB less the pid, so no two samples share a footprint and a larger pid has a smaller one.
    // For example, pid 100 gives 4,294,967,196 bytes.
    p.sample.footprint = (int64_t{4} << 30) - pid;
    p.sample.source = MetricSource::footprint;
    p.sample.state = 3;
    // The fixed clock that every fake time here is measured from. The fake processes start at
    // 1'700'000'000, which is 100 below it, and the growth, incident and timeline times are set by
    // subtracting from it.
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.key = "com.example." + std::to_string(pid);
    p.attribution.display = name;
    p.attribution.bundlePath = "/Applications/" + name + ".app";
    p.attribution.evidence = {"Bundle " + name};
    return p;
}

// Builds one model in which every source carries the six names: the live sample, the findings,
// growth rows, changes, energy, incidents, startup items and disk results. That way each page and
// sheet has the names to draw.
class HostileTextTest : public testing::Test {
protected:
    void SetUp() override {
        L10n::setLanguage(AppLanguage::english, false);
        LiveOutput live;
        // Each group takes two pids, starting at 100, so the six groups use pids 100–111.
        int32_t pid = 100;
        for (const auto& name : hostileNames()) {
            AppGroup group;
            group.id = "app:" + std::to_string(pid);
            group.name = name.typed;
            group.kind = Attribution::Kind::app;
            group.bundlePath = "/Applications/" + name.typed + ".app";
            group.processes = {process(pid, name.typed), process(pid + 1, name.typed)};
            // Twice the first process's footprint. value_or(0) covers a sample with no footprint.
            // For pid 100 this is 2 × 4,294,967,196.
            group.footprint = group.processes[0].sample.footprint.value_or(0) * 2;
            group.oldestStart = 1'700'000'000;
            live.groups.push_back(group);
            pid += 2;
        }
        // pid has reached 112, so the count is 12: two processes in each of six groups.
        live.processCount = pid - 100;
        live.machine.memTotal = 16LL << 30;
        live.machine.memApp = 12LL << 30;
        live.machine.memAvailable = 2LL << 30;
        live.machine.pressure = 1;
        live.date = now;
        fakes.sampler->last = live;
        // Findings carry on from pid 112, so their twelve processes (112–123) never share a pid
        // with a group.
        for (const auto& name : hostileNames()) {
            Suspicion finding;
            // The "dup:" prefix gives each name's finding its own id.
            finding.id = "dup:" + name.typed;
            finding.rule = "Duplicates";
            finding.title = name.typed + " ×2";
            finding.detail = "2 instances of " + name.typed;
            finding.processes = {process(pid++, name.typed), process(pid++, name.typed)};
            fakes.sampler->findings.push_back(finding);
        }

        // Growth ids start at 1 and double as the row's pid.
        int64_t id = 1;
        Incident incident;
        // The first incident starts 3600 below now and ends 600 after its start.
        incident.start = static_cast<int64_t>(now) - 3600;
        incident.end = incident.start + 600;
        incident.minutes = 11;
        incident.peakPressure = 4;
        for (const auto& name : hostileNames()) {
            GrowthRow row;
            row.id = id++;
            row.pid = static_cast<int32_t>(row.id);
            row.startedAt = static_cast<int64_t>(now) - 7200;
            row.name = name.typed;
            row.attributionName = "Owner " + name.typed;
            row.path = "/opt/" + name.typed;
            row.kind = "app";
            row.firstTS = static_cast<int64_t>(now) - 7200;
            row.lastTS = static_cast<int64_t>(now) - 60;
            row.sampleCount = 100;
            // 100 << 20 is 100 MiB and 900 << 20 is 900 MiB, so each row shows growth between the
            // two.
            row.firstMemory = 100 << 20;
            row.lastMemory = 900 << 20;
            fakes.store->growthRows.push_back(row);
            fakes.store->changes.push_back(
                {"2023-11-14", "added", "/Applications/" + name.typed, std::nullopt, name.typed, "1.0 " + name.typed});
            EnergyUsage usage;
            usage.key = usage.name = name.typed;
            usage.kind = "app";
            usage.energyWh = 1.5;
            usage.samples = 10;
            fakes.store->energy.push_back(usage);
            // The first incident's top list takes only the first three names, each with an owner.
            // The second incident, below, takes names 3–5 with no owner, so every name is drawn
            // once across the two and both row shapes are covered.
            if (incident.top.size() < 3) incident.top.push_back({row.pid, name.typed, "Owner " + name.typed, 1 << 30});
        }
        fakes.store->incidentList = {incident};
        Incident second = incident;
        // Moved 7200 earlier, so the two incidents do not overlap.
        second.start -= 7200;
        second.top.clear();
        for (std::size_t k = 3; k < hostileNames().size(); ++k) {
            second.top.push_back({static_cast<int32_t>(k), hostileNames()[k].typed, std::nullopt, 1 << 30});
        }
        fakes.store->incidentList.push_back(second);
        fakes.store->timelinePoints = {{static_cast<int64_t>(now) - 3600, 10, 8LL << 30, 0, 1},
                                       {static_cast<int64_t>(now) - 60, 10, 9LL << 30, 0, 1}};

        auto services = fakes.services();
        // Replaces the startup scan with one item per name. The label, owner, plist path and
        // program all carry the name.
        services.scanStartupItems = [] {
            std::vector<StartupItem> items;
            for (const auto& name : hostileNames()) {
                StartupItem item;
                item.label = name.typed;
                item.owner = "Owner " + name.typed;
                item.path = "/home/u/.config/autostart/" + name.typed + ".plist";
                item.program = "/opt/" + name.typed;
                item.runningPID = 321;
                items.push_back(item);
            }
            return items;
        };
        // Ignores the options, progress and stop token. It returns one entry per name, each with a
        // single bundle item of 300 MiB.
        services.scanDisk = [](const DiskScanner::Options&, const DiskScanner::ProgressHandler&,
                               const std::stop_token&) {
            std::vector<AppDiskUsage> usage;
            for (const auto& name : hostileNames()) {
                AppDiskUsage entry;
                entry.id = "disk:" + name.typed;
                entry.name = name.typed;
                entry.bundleID = "com.example." + name.typed;
                DiskItem bundle;
                bundle.path = "/Applications/" + name.typed + ".app";
                bundle.bytes = 300 << 20;
                entry.items = {bundle};
                usage.push_back(entry);
            }
            return usage;
        };
        // The services are changed before the model is made, so start and the first settle publish
        // the faked live sample.
        model = std::make_unique<AppModel>(services);
        model->start();
        fakes.settle();
        // A forced disk scan and a deep scan are requested here. The second settle lets both
        // results reach the model before any test builds a view.
        model->inspector().scanDisk(true);
        model->live().deepScan();  // the suspicious findings
        fakes.settle();
    }

    void TearDown() override {
        // The model is shut down with no wait, then destroyed.
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }

    // Shows a widget, lets it lay out and returns it.
    template <typename W>
    W* shown(W* widget) {
        // A size large enough that tables and panes lay out. settle runs pending model work, and
        // processEvents runs queued layout and paint events, before the widget tree is read.
        widget->resize(1300, 900);
        widget->show();
        fakes.settle();
        QApplication::processEvents();
        return widget;
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
};

TEST_F(HostileTextTest, EveryPageDrawsNamesAsTyped) {
    for (const Tab tab : {Tab::now, Tab::hierarchy, Tab::growth, Tab::suspicious, Tab::thermal, Tab::timeline,
                          Tab::startup, Tab::disk}) {
        // The tab's raw value names the page in traces and failure messages.
        const std::string where(tab::rawValue(tab));
        // makePage is given no parent, so the unique_ptr owns the page and destroys it before the
        // next tab.
        std::unique_ptr<QWidget> page(shown(makePage(tab, *model, nullptr)));
        Drawn drawn;
        drawn.collect(page.get(), where);
        drawn.expectEveryName(where);
    }
}

// Texts from all six names' inspectors, and all six names' detail and note sheets, are gathered
// into two collections. Each name must then appear somewhere in each collection.
TEST_F(HostileTextTest, InspectorsSheetsAndPanelsDrawNamesAsTyped) {
    Drawn inspectors;
    Drawn sheets;
    for (const auto& name : hostileNames()) {
        SCOPED_TRACE(name.drawn.toStdString());
        // The name's offset in hostileNames(), found by pointer difference, picks the group that
        // SetUp built from it.
        const AppGroup& group = model->live().groups()[static_cast<std::size_t>(&name - hostileNames().data())];
        ProcessViewServices services;
        // Every age and duration in these views is measured against the same fixed clock.
        services.now = [] { return now; };
        // Every sample counts as manageable for these views.
        services.canManage = [](const ProcessSample&) { return true; };

        GroupDetailView inspector(*model, group, services, {});
        inspectors.collect(shown(&inspector), "group inspector");

        ProcessDetailView sheet(*model, group.processes.front(), services, nullptr);
        sheets.collect(shown(&sheet), "process details");

        NoteSheet note(*model, group.processes.front(), nullptr);
        sheets.collect(shown(&note), "note sheet");
        const auto* title = note.findChild<QLabel*>(QStringLiteral("noteTitle"));
        ASSERT_NE(title, nullptr);
        // An exact match: for the newline name the title must be "Note for line1 line2".
        EXPECT_EQ(title->text(), "Note for " + name.drawn);
    }
    inspectors.expectEveryName("group inspector");
    sheets.expectEveryName("process details");
    // The panel is checked text by text only; no name is required to appear in it.
    MenuBarPanel panel(*model, {});
    Drawn panelTexts;
    panelTexts.collect(shown(&panel), "menu-bar panel");

    // The verdict names the largest group; the evidence list and the empty
    // hint show outside lines as they come.
    VerdictCard card;
    card.setInputs(model->live().verdict(), model->live().machine(), model->live().processCount(), std::nullopt);
    Drawn verdict;
    verdict.collect(shown(&card), "verdict card");
    // The verdict must yield at least three detail lines.
    EXPECT_TRUE(card.content().details.size() >= 3u);
    std::vector<std::string> lines;
    // Each line embeds a name after "Bundle ", so the name's drawn form is found as a substring.
    for (const auto& name : hostileNames()) lines.push_back("Bundle " + name.typed);
    EvidenceList evidence(lines);
    Drawn evidenceTexts;
    evidenceTexts.collect(shown(&evidence), "evidence");
    evidenceTexts.expectEveryName("evidence");
    // The first name is the title, checked exactly below, and the second is the hint's other text.
    EmptyHint hint("calendar", QString::fromStdString(hostileNames()[0].typed),
                   QString::fromStdString(hostileNames()[1].typed));
    Drawn hintTexts;
    hintTexts.collect(shown(&hint), "empty hint");
    EXPECT_EQ(hint.title(), hostileNames()[0].drawn);
}

TEST_F(HostileTextTest, AlertsAndToastsDrawNamesAsTyped) {
    QWidget parent;
    // A shown parent gives the message boxes and toasts a visible window to sit in.
    shown(&parent);
    for (const auto& name : hostileNames()) {
        SCOPED_TRACE(name.drawn.toStdString());
        // A fixed pid of 900 makes the expected text exact. For the newline name it is "line1
        // line2 · pid 900\nOwner: line1 line2", where the one newline is the alert's own.
        const EnrichedProcess target = process(900, name.typed);
        QMessageBox* box = ProcessConfirmAlert::open(&parent, target, false, {}, {});
        ASSERT_NE(box, nullptr);
        Drawn drawn;
        drawn.collect(box, "stop confirmation");
        EXPECT_EQ(box->informativeText(), name.drawn + " · pid 900\nOwner: " + name.drawn);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        // Closed before the next name opens another box.
        box->close();

        // A fresh toast bar for each name. look() reports what it shows after the model posts the
        // toast.
        ToastBar toast(*model, &parent);
        model->showToast("Stopped " + name.typed, false);
        ASSERT_TRUE(toast.look().has_value());
        EXPECT_EQ(QString::fromStdString(toast.look()->text), "Stopped " + name.drawn);
    }

    StartupView startup(*model);
    shown(&startup);
    // One confirmation for each faked startup item, each closed before the next request.
    for (const auto& item : model->inspector().startupItems()) {
        startup.request(item, PendingStartupAction::Kind::quit);
        ASSERT_NE(startup.confirmation(), nullptr);
        Drawn drawn;
        drawn.collect(startup.confirmation(), "startup confirmation");
        for (QLabel* label : startup.confirmation()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        startup.confirmation()->close();
    }
}

TEST_F(HostileTextTest, TheNamedOpenInspectorsOfEachPageDrawNamesAsTyped) {
    // Growth: the detail pane of each instance.
    {
        std::unique_ptr<QWidget> page(shown(makePage(Tab::growth, *model, nullptr)));
        // Each growth row gets its own collection, so only the per-text checks apply. No name has
        // to appear in a given row's pane.
        for (const auto& row : model->history().growth()) {
            model->history().setSelectedGrowthID(row.id);
            fakes.settle();
            Drawn drawn;
            drawn.collect(page.get(), "growth detail");
        }
    }
    // Disk: the detail pane of each app.
    {
        std::unique_ptr<QWidget> page(shown(makePage(Tab::disk, *model, nullptr)));
        // One collection is shared across every disk selection, so each name must show up in at
        // least one app's detail pane.
        Drawn all;
        for (const auto& usage : model->inspector().diskUsage()) {
            model->inspector().setSelectedDiskID(usage.id);
            fakes.settle();
            QApplication::processEvents();
            all.collect(page.get(), "disk detail");
        }
        all.expectEveryName("disk detail");
    }
    // Now: the inspector of each group through the page.
    {
        std::unique_ptr<QWidget> page(shown(makePage(Tab::now, *model, nullptr)));
        Drawn all;
        for (const auto& group : model->live().groups()) {
            // The selection goes through the model, and the page opens the matching inspector in
            // response.
            model->live().setSelectedGroupID(group.id);
            fakes.settle();
            QApplication::processEvents();
            all.collect(page.get(), "roster inspector");
        }
        all.expectEveryName("roster inspector");
    }
}

}  // namespace
}  // namespace quarn
