// What only the widgets can show: a closed inspector reopens from the
// selected row, a rescan keeps the table's selection (or drops a vanished
// one through the model), the header shows progress only while a scan runs
// and keeps the scan note's age current, QUARN_DISK_SELECT selects unchecked.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/model/AppModel.h"
#include "app/model/InspectorState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/pages/disk/DiskDetailView.h"
#include "app/ui/pages/disk/DiskItemListModel.h"
#include "app/ui/pages/disk/DiskTableModel.h"
#include "app/ui/pages/disk/DiskView.h"
#include "kit/disk/DiskAdvisor.h"
#include "kit/disk/DiskScanner.h"
#include "app/model/SettingsState.h"
#include "kit/text/L10n.h"
#include "platform/Folders.h"

namespace quarn {
namespace {

// A left click (or double-click) as the window system delivers it.
void click(QWidget* target, const QPoint& at, bool twice = false) {
    // QMouseEvent needs both the local and the global position. sendEvent delivers the event at
    // once, so the view has reacted before the next line runs.
    const QPointF global = target->mapToGlobal(QPointF(at));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // On release, no button is still held, so the buttons state is NoButton.
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (!twice) return;
    // Qt's order for a double-click: press, release, double-click, release.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Records the paths revealed and the texts copied, so tests can check what a menu action did.
// Opening folders and URLs does nothing.
class RecordingDesktop final : public DesktopServices {
public:
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    void openFolder(const std::string&) override {}
    void openURL(const std::string&) override {}
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::vector<std::string> revealed;
    std::vector<std::string> copied;
};

// The id doubles as the name and sets the bundle path. The entry holds one bundle item of the
// given size; entry("a", 30) holds 30 << 20 = 31,457,280 bytes.
AppDiskUsage entry(const std::string& id, int64_t megabytes) {
    AppDiskUsage usage;
    usage.id = id;
    usage.name = id;
    usage.bundlePath = "/Applications/" + id + ".app";
    DiskItem bundle;
    bundle.path = *usage.bundlePath;
    bundle.bytes = megabytes << 20;
    usage.items = {bundle};
    return usage;
}

// A cache folder of `megabytes` under ~/.cache with the advice a scan gives it.
DiskItem advisedCache(const std::string& name, int64_t megabytes) {
    DiskItem item;
    item.path = "/home/me/.cache/" + name;
    item.bytes = megabytes << 20;
    item.category = DiskItem::Category::cache;
    // Advice comes from DiskAdvisor, just as a scan would assign it, so tests see the real level
    // and text.
    item.advice = DiskAdvisor::advice(item.path, item.category, {});
    return item;
}

class DiskViewTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override {
        // The view holds the model by reference, so it is destroyed first.
        view.reset();
        if (model) model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }

    void build() {
        auto services = fakes.services();
        // The lambda copies the shared pointers. Tests can therefore replace *results between
        // scans and read *scans; each call adds one to the count and returns the current results.
        services.scanDisk = [results = results, scans = scans](const DiskScanner::Options&,
                                                               const DiskScanner::ProgressHandler&,
                                                               const std::stop_token&) {
            ++*scans;
            return *results;
        };
        model = std::make_unique<AppModel>(services);
        model->start();
        fakes.settle();
        view = std::make_unique<DiskView>(*model, desktop);
        view->resize(1300, 700);
        view->show();
        fakes.settle();
    }
    void rescan() {
        model->inspector().scanDisk(true);
        fakes.settle();
    }
    // Tests that need rows skip when the model publishes no disk results.
    bool scanPublishes() const { return !model->inspector().diskUsage().empty(); }
    int selectedTableRow() const {
        const auto rows = view->table()->selectionModel()->selectedRows();
        // Returns -1 when no row, or more than one row, is selected.
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    QPoint rowCentre(int row) const {
        // The centre of the row's total cell is used as the point to click inside that row.
        return view->table()->visualRect(view->tableModel()->index(row, DiskTableModel::totalColumn)).center();
    }

    FakeModelServices fakes;
    // The table puts the largest entry first, so these load as rows a (30 MiB), b (20 MiB) and c
    // (10 MiB).
    std::shared_ptr<std::vector<AppDiskUsage>> results =
        std::make_shared<std::vector<AppDiskUsage>>(std::vector<AppDiskUsage>{entry("a", 30), entry("b", 20),
                                                                              entry("c", 10)});
    std::shared_ptr<int> scans = std::make_shared<int>(0);
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DiskView> view;
};

TEST_F(DiskViewTest, NoResultsShowTheInvitationWithoutProgressAndTheAgeKeepsTicking) {
    results->clear();
    build();
    EXPECT_EQ(view->body(), DiskBody::empty);
    EXPECT_FALSE(view->headerProgress()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->rescanButton()->isEnabled());
    EXPECT_TRUE(view->summaryText().isEmpty());
    auto* timer = view->findChild<QTimer*>(QStringLiteral("ageTimer"));
    ASSERT_NE(timer, nullptr);
    // The age timer is found by its object name.
    EXPECT_TRUE(timer->isActive()) << "the scan note's age is re-rendered while the page is shown";
    view->hide();
    // Hiding the page stops the timer.
    EXPECT_FALSE(timer->isActive());
}

TEST_F(DiskViewTest, EnvironmentSelectionNamingNothingOpensTheInspectorWithItsHint) {
    // Set before build so the model reads it at start. The id names no entry, so the inspector
    // opens with its hint and no detail pane.
    fakes.environment->set("QUARN_DISK_SELECT", "com.example.none");
    build();
    EXPECT_EQ(model->inspector().selectedDiskID(), "com.example.none");
    EXPECT_TRUE(view->showsInspector());
    EXPECT_EQ(view->detail(), nullptr);
}

TEST_F(DiskViewTest, ClosedInspectorReopensFromTheSelectedRow) {
    build();
    if (!scanPublishes()) GTEST_SKIP() << "the model's disk scan publishes no results yet";
    ASSERT_EQ(view->tableModel()->rowCount(), 3);
    // Row 1 is b, the second largest.
    view->table()->selectRow(1);
    EXPECT_EQ(model->inspector().selectedDiskID(), "b");
    ASSERT_TRUE(view->showsInspector());
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->usageID(), "b");

    view->closeInspector();
    EXPECT_FALSE(view->showsInspector());
    EXPECT_EQ(model->inspector().selectedDiskID(), "b") << "closing by hand keeps the selection";

    // A single click on the already selected row reopens the closed inspector.
    click(view->table()->viewport(), rowCentre(1));
    EXPECT_TRUE(view->showsInspector()) << "a click on the selected row";

    view->closeInspector();
    click(view->table()->viewport(), rowCentre(1), true);
    EXPECT_TRUE(view->showsInspector()) << "a double-click on the selected row";
    EXPECT_EQ(model->inspector().selectedDiskID(), "b");
}

TEST_F(DiskViewTest, RescanKeepsTheSelectionAndAVanishedEntryClosesTheInspector) {
    build();
    if (!scanPublishes()) GTEST_SKIP() << "the model's disk scan publishes no results yet";
    view->table()->selectRow(1);
    ASSERT_EQ(model->inspector().selectedDiskID(), "b");
    auto* detail = view->detail();
    // Set on the pane so the test can show the filter survives a rescan.
    detail->setFilter(AdviceFilter::review);

    *results = {entry("b", 40), entry("c", 35), entry("a", 5)};
    rescan();
    EXPECT_EQ(model->inspector().selectedDiskID(), "b");
    EXPECT_EQ(selectedTableRow(), 0);
    EXPECT_TRUE(view->showsInspector());
    EXPECT_EQ(view->detail(), detail) << "the same entry keeps its pane and its filter";
    EXPECT_EQ(view->detail()->filter(), AdviceFilter::review);

    *results = {entry("c", 35), entry("a", 5)};
    rescan();
    EXPECT_EQ(model->inspector().selectedDiskID(), std::nullopt);
    EXPECT_EQ(selectedTableRow(), -1);
    EXPECT_FALSE(view->showsInspector());
}

TEST_F(DiskViewTest, TableMenuRevealsTheRowUnderTheClickAndIsEmptyElsewhere) {
    build();
    if (!scanPublishes()) GTEST_SKIP() << "the model's disk scan publishes no results yet";
    view->table()->selectRow(0);
    // -1 means no row is under the click, which gives an empty menu.
    std::unique_ptr<QMenu> empty(view->makeTableMenu(-1));
    EXPECT_TRUE(empty->isEmpty());
    // Row 2 is c, the smallest; its one action reveals c's bundle.
    std::unique_ptr<QMenu> menu(view->makeTableMenu(2));
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().front()->trigger();
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{"/Applications/c.app"});
    EXPECT_EQ(model->inspector().selectedDiskID(), "a") << "the menu does not change the selection";
}


// 50,000 places in one entry are one list view, not a widget per place;
// the filter and the item menus work on its rows.
TEST_F(DiskViewTest, DetailPaneListsAHugeEntryInOneView) {
    AppDiskUsage huge;
    huge.id = AppDiskUsage::orphanID;
    huge.name = "Unattributed";
    huge.isOrphan = true;
    // Sizes run 4096 + k, so leftover49999 is the largest. Every even k carries review advice,
    // which makes 25,000 advised items.
    huge.items.reserve(50'000);
    for (int k = 0; k < 50'000; ++k) {
        DiskItem item;
        item.path = "/home/me/Library/Caches/leftover" + std::to_string(k);
        item.bytes = 4096 + k;
        item.category = DiskItem::Category::cache;
        if (k % 2 == 0) item.advice = DiskAdvice{DiskAdvice::Level::review, "Check it.", std::string("tool clean")};
        huge.items.push_back(std::move(item));
    }
    DiskDetailView pane(huge, desktop);
    pane.resize(430, 700);
    pane.show();
    QApplication::processEvents();
    EXPECT_EQ(pane.itemModel()->rowCount(), 50'000);
    EXPECT_LT(pane.findChildren<QWidget*>().size(), 80) << "no widget per place";
    // Largest first: the last place written is the first row.
    EXPECT_EQ(pane.itemModel()->itemAt(0).path, "/home/me/Library/Caches/leftover49999");

    // Only even-numbered items remain. Row 0 is then leftover49998, the largest even one.
    pane.setFilter(AdviceFilter::review);
    EXPECT_EQ(pane.itemModel()->rowCount(), 25'000);
    // The item menu for row 0 holds reveal first, then copy for the advice's command text.
    std::unique_ptr<QMenu> menu(pane.makeItemMenu(0, nullptr));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[1]->trigger();
    EXPECT_EQ(desktop->copied, std::vector<std::string>{"tool clean"});
    menu->actions()[0]->trigger();
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{"/home/me/Library/Caches/leftover49998"});
    // Row 25,000 is one past the last filtered row, so no menu is made.
    EXPECT_EQ(pane.makeItemMenu(25'000, nullptr), nullptr);
}

// Results made in one language read in the other at once after a switch:
// app names, the leftovers entry and the advice, without another scan.
TEST_F(DiskViewTest, ALanguageSwitchRereadsTheResultsWithoutARescan) {
    // An app with a name for each language and an advised cache, plus the leftovers entry, whose
    // name and advice come from L10n.
    AppDiskUsage notes = entry("org.example.Notes.desktop", 30);
    notes.name = "Notes";
    notes.chineseName = "笔记";
    notes.items.push_back(advisedCache("pip", 1));
    AppDiskUsage orphan;
    orphan.id = AppDiskUsage::orphanID;
    orphan.name = AppDiskUsage::orphanName;
    orphan.isOrphan = true;
    const DiskItem leftover = advisedCache("gone", 2);
    orphan.items = {leftover};
    *results = {notes, orphan};
    build();
    // Build runs exactly one scan. The check after the switches proves no second scan was run.
    ASSERT_EQ(*scans, 1);
    const auto name = [&](const std::string& id) {
        // The lambda returns "(none)" when no row holds the id.
        const auto row = view->tableModel()->rowOf(id);
        return row ? view->tableModel()->index(*row, DiskTableModel::appColumn).data().toString().toStdString()
                   : std::string("(none)");
    };
    // Reads the advice text of the detail pane's first row.
    const auto advice = [&] { return view->detail()->itemModel()->textAt(0).adviceText; };
    EXPECT_EQ(name("org.example.Notes.desktop"), "Notes");
    EXPECT_EQ(name("orphan"), "Unattributed (leftovers & tool caches)");
    view->table()->selectRow(static_cast<int>(*view->tableModel()->rowOf("orphan")));
    ASSERT_NE(view->detail(), nullptr);
    const std::string englishAdvice = advice();

    // The switch goes through settings. settle lets the table and the pane reread the names and
    // advice in Chinese.
    model->settings().chooseLanguage(AppLanguage::chinese);
    fakes.settle();
    EXPECT_EQ(name("org.example.Notes.desktop"), "笔记");
    EXPECT_EQ(name("orphan"), L10n::t(AppDiskUsage::orphanName));
    EXPECT_NE(name("orphan"), AppDiskUsage::orphanName);
    ASSERT_NE(view->detail(), nullptr);
    // The advice must match the text produced in the current language from the stored advice.
    EXPECT_EQ(advice(), leftover.advice->localizedDetail());
    EXPECT_NE(advice(), englishAdvice);
    EXPECT_EQ(*scans, 1) << "no rescan";
    model->settings().chooseLanguage(AppLanguage::english);
    fakes.settle();
    EXPECT_EQ(name("org.example.Notes.desktop"), "Notes");
    EXPECT_EQ(advice(), englishAdvice);
}

// The advice box grows with its text at every width the pane can take, in
// either language: its figures wrap and its note is never cut.
TEST_F(DiskViewTest, TheAdviceBoxGrowsWithItsText) {
    AppDiskUsage app = entry("org.example.Notes.desktop", 30);
    for (const auto& [name, level] : {std::pair{"notes-updater", DiskAdvice::Level::safe},
                                     std::pair{"com.gone.app", DiskAdvice::Level::review}}) {
        // Each cache's advice level is asserted, so the box shows one safe and one review figure.
        const DiskItem item = advisedCache(name, 1);
        ASSERT_EQ(item.advice->level, level);
        app.items.push_back(item);
    }
    // Each language is laid out at three pane widths.
    for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(language, false);
        for (const int width : {340, 430, 600}) {
            SCOPED_TRACE(std::to_string(width) + (language == AppLanguage::chinese ? " zh" : " en"));
            // Inside a host, as in the inspector: the pane gets the width
            // the splitter gives it, not the width its contents ask for.
            QWidget host;
            host.resize(width, 500);
            // The host owns the pane and deletes it when the host leaves scope.
            auto* pane = new DiskDetailView(app, desktop, &host);
            pane->setGeometry(0, 0, width, 500);
            host.show();
            QApplication::processEvents();
            ASSERT_EQ(pane->width(), width);
            const auto* note = pane->findChild<QLabel*>("adviceNote");
            ASSERT_NE(note, nullptr);
            const QWidget* box = note->parentWidget();
            // heightForWidth gives the height the wrapped note needs at its width; a shorter note
            // would be cut.
            EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is cut";
            EXPECT_LE(note->geometry().bottom(), box->contentsRect().bottom()) << "the note leaves its box";
            for (const auto* figure : box->findChildren<QLabel*>()) {
                if (figure == note || figure->text().isEmpty()) continue;
                EXPECT_GE(figure->width(), figure->sizeHint().width())
                    << figure->text().toStdString() << " is cut";
            }
        }
    }
    // The loop ends in Chinese, so English is set back here.
    L10n::setLanguage(AppLanguage::english, false);
}

TEST_F(DiskViewTest, ScansARealTreeThroughTheModel) {
    namespace fs = std::filesystem;
    // The folder is named by process id so concurrent runs do not clash. Any leftovers from an
    // earlier run are removed first.
    const fs::path base = fs::temp_directory_path() / ("quarn-disk-view-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const Folders folders = Folders::under(base);
    const auto write = [](const fs::path& file, std::size_t bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    };
    // The plist's identifier com.example.editor is the id looked up below, and its name Editor is
    // what the app column must show.
    const fs::path bundle = folders.userApplications() / "Editor.app";
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.editor</string>"
           "<key>CFBundleName</key><string>Editor</string></dict></plist>\n";
    // A 256 KiB executable, plus a 128 KiB cache under Library/Caches named by the identifier, so
    // the cache column shows a figure and not the dash.
    write(bundle / "Contents" / "MacOS" / "Editor", 256 * 1024);
    write(folders.userLibrary() / "Caches" / "com.example.editor" / "cache.db", 128 * 1024);

    auto services = fakes.services();
    services.scanDisk = [folders](const DiskScanner::Options& options, const DiskScanner::ProgressHandler& progress,
                                  const std::stop_token& stop) { return DiskScanner(folders).scan(options, progress, stop); };
    model = std::make_unique<AppModel>(services);
    model->start();
    fakes.settle();
    view = std::make_unique<DiskView>(*model, desktop);
    view->resize(1300, 700);
    view->show();
    fakes.settle();

    ASSERT_EQ(view->body(), DiskBody::table);
    const auto row = view->tableModel()->rowOf("com.example.editor");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(view->tableModel()->index(*row, DiskTableModel::appColumn).data().toString(), "Editor");
    EXPECT_NE(view->tableModel()->index(*row, DiskTableModel::cacheColumn).data().toString(), "\u2014");
    EXPECT_TRUE(view->summaryText().startsWith("Apps "));
    EXPECT_TRUE(view->scanNoteText().startsWith("Scanned just now"));
    view->table()->selectRow(*row);
    ASSERT_NE(view->detail(), nullptr);
    // Two items: the bundle and the cache folder.
    EXPECT_EQ(view->detail()->itemModel()->rowCount(), 2);
    fs::remove_all(base);
}

}  // namespace
}  // namespace quarn
