// The keyed rows every table and list of the app stands on: any new list is
// applied as precise removals, moves, insertions and changes (never a reset
// while the keys are unique), the model stays consistent through each of
// them, and a view keeps its selected row and its scroll position.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/ui/components/KeyedTableModel.h"

namespace quarn {
namespace {

// A row of the tested model; the defaulted equality compares key and text, so comparing shown rows
// with a list checks both order and texts.
struct Item {
    int key = 0;
    std::string text;
    friend bool operator==(const Item&, const Item&) = default;
};

using Model = KeyedTableModel<Item, int>;

// Two columns, the key right-aligned and the text left-aligned; each column answers only the
// display role and gives an empty QVariant for any other role.
Model::Definition definition() {
    Model::Definition table;
    table.key = [](const Item& item) { return item.key; };
    table.header = [](int column) { return column == 0 ? std::string("Key") : std::string("Text"); };
    const auto display = [](const Item& item, int role) -> QVariant {
        return role == Qt::DisplayRole ? QVariant(item.key) : QVariant();
    };
    const auto text = [](const Item& item, int role) -> QVariant {
        return role == Qt::DisplayRole ? QVariant(q(item.text)) : QVariant();
    };
    table.columns = {{Qt::AlignRight | Qt::AlignVCenter, display}, {Qt::AlignLeft | Qt::AlignVCenter, text}};
    return table;
}

// Rows with the given keys in order, all with one text: items({1, 2}) is {{1, "a"}, {2, "a"}}.
std::vector<Item> items(std::initializer_list<int> keys, const std::string& text = "a") {
    std::vector<Item> out;
    for (int key : keys) out.push_back({key, text});
    return out;
}

// The model's rows as a list, read through rowAt from row 0 to rowCount() - 1, for comparison with
// the list last given to setRows.
std::vector<Item> shown(const Model& model) {
    std::vector<Item> out;
    for (int row = 0; row < model.rowCount(); ++row) out.push_back(model.rowAt(row));
    return out;
}

// What the model told its views, in order.
struct Signals {
    // Only the start row of a moved run is logged, along with Qt's destination row, which is
    // counted before the move. For example, "move 0>5" takes the first of six rows to sit before
    // the old row 5, the last one.
    explicit Signals(Model& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            log.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            log.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             log.push_back("move " + std::to_string(from) + ">" + std::to_string(to));
                         });
        // Only the rows of the changed range are logged; the columns are ignored.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& top, const QModelIndex& bottom) {
            log.push_back("change " + std::to_string(top.row()) + "-" + std::to_string(bottom.row()));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { log.push_back("layout"); });
    }
    std::vector<std::string> log;
};

// Collects what QAbstractItemModelTester finds wrong.
std::vector<std::string>* testerFindings = nullptr;
// Keeps warnings and worse while testerFindings points at a vector. The tester reports in Warning
// mode, so its findings arrive here.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (testerFindings != nullptr && type != QtDebugMsg && type != QtInfoMsg) testerFindings->push_back(message.toStdString());
}

// Each case makes a second setRows on a model that already holds `before`. Take "all at once",
// where 1..5 becomes 5, 6, 2(b), 4. Keys 3 and 1 leave from the bottom up, leaving 2, 4, 5. Key 5
// moves from row 2 to row 0, then 6 comes in at row 1, and row 2 (key 2, new text) is redrawn.
TEST(KeyedTableModelTest, EachChangeIsSignalledPrecisely) {
    struct Case {
        const char* name;
        std::vector<Item> before;
        std::vector<Item> after;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the same list says nothing", items({1, 2, 3}), items({1, 2, 3}), {}},
        {"new texts redraw their rows, in runs", items({1, 2, 3, 4}),
         {{1, "b"}, {2, "b"}, {3, "a"}, {4, "b"}},
         {"change 0-1", "change 3-3"}},
        {"rows that left go in one run", items({1, 2, 3, 4, 5}), items({1, 5}), {"remove 1-3"}},
        {"runs of rows that left go from the bottom up", items({1, 2, 3, 4, 5}), items({2, 4}),
         {"remove 4-4", "remove 2-2", "remove 0-0"}},
        {"new rows come in runs at their place", items({1, 4}), items({1, 2, 3, 4, 5}),
         {"insert 1-2", "insert 4-4"}},
        {"a row moving down is one move", items({1, 2, 3, 4, 5, 6}), items({2, 3, 4, 5, 1, 6}), {"move 0>5"}},
        {"a row moving up is one move", items({1, 2, 3, 4, 5, 6}), items({5, 1, 2, 3, 4, 6}), {"move 4>0"}},
        {"the order turned over: all rows but one move", items({1, 2, 3}), items({3, 2, 1}),
         {"move 1>3", "move 0>3"}},
        {"a moved row that changed is redrawn too", items({1, 2, 3}), {{2, "a"}, {1, "b"}, {3, "a"}},
         {"move 0>2", "change 1-1"}},
        {"all at once", items({1, 2, 3, 4, 5}), {{5, "a"}, {6, "a"}, {2, "b"}, {4, "a"}},
         {"remove 2-2", "remove 0-0", "move 2>0", "insert 1-1", "change 2-2"}},
        {"everything new", items({1, 2}), items({3, 4}), {"remove 0-1", "insert 0-1"}},
        {"a key twice cannot be followed: one reset", items({1, 2}), items({2, 2, 3}), {"reset"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model model(definition());
        model.setRows(c.before);
        // Connected after the first setRows, so the log holds only what the update under test
        // signalled.
        Signals seen(model);
        model.setRows(c.after);
        EXPECT_EQ(seen.log, c.expected);
        EXPECT_EQ(shown(model), c.after);
    }
}

// Runs 300 rounds of random updates under QAbstractItemModelTester, checking after each round that
// the rows, their keys and their row numbers agree with the list given.
TEST(KeyedTableModelTest, RandomUpdatesKeepTheModelConsistent) {
    Model model(definition());
    std::vector<std::string> findings;
    testerFindings = &findings;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // A fixed seed makes every run produce the same rounds.
        std::mt19937 random(20'240'611);
        // Keys come only from 0..59, and each list draws them without repeats, so keys stay unique
        // and no reset is ever expected.
        std::vector<int> pool(60);
        std::iota(pool.begin(), pool.end(), 0);
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            std::shuffle(pool.begin(), pool.end(), random);
            // Mostly the last list with a few changes; now and then a new one.
            std::vector<Item> next = shown(model);
            // One round in ten, and any round after an empty list, builds a new list from the
            // first `count` keys of the shuffled pool.
            const int edit = std::uniform_int_distribution<int>(0, 9)(random);
            if (edit == 0 || next.empty()) {
                next.clear();
                const int count = std::uniform_int_distribution<int>(0, 60)(random);
                for (int k = 0; k < count; ++k) next.push_back({pool[static_cast<std::size_t>(k)], "n"});
            } else {
                // Each row is dropped with a chance of one in ten.
                std::erase_if(next, [&](const Item&) { return std::bernoulli_distribution(0.1)(random); });
                for (Item& item : next) {
                    if (std::bernoulli_distribution(0.2)(random)) item.text += "+";
                }
                // Up to three swaps; `from` may equal `to`, which leaves the order as it is.
                for (int k = 0; k < 3 && !next.empty(); ++k) {
                    const auto from = std::uniform_int_distribution<std::size_t>(0, next.size() - 1)(random);
                    const auto to = std::uniform_int_distribution<std::size_t>(0, next.size() - 1)(random);
                    std::swap(next[from], next[to]);
                }
                for (int key : pool) {
                    if (std::bernoulli_distribution(0.05)(random) &&
                        std::none_of(next.begin(), next.end(), [&](const Item& item) { return item.key == key; })) {
                        // The position can be next.size(), which appends the new row.
                        const auto at = std::uniform_int_distribution<std::size_t>(0, next.size())(random);
                        next.insert(next.begin() + static_cast<std::ptrdiff_t>(at), Item{key, "new"});
                    }
                }
            }
            Signals seen(model);
            model.setRows(next);
            ASSERT_EQ(shown(model), next);
            EXPECT_EQ(std::count(seen.log.begin(), seen.log.end(), "reset"), 0);
            for (int row = 0; row < model.rowCount(); ++row) {
                ASSERT_EQ(model.rowOf(next[static_cast<std::size_t>(row)].key), row);
                ASSERT_EQ(model.keyAt(row), next[static_cast<std::size_t>(row)].key);
            }
        }
    }
    // Restored only after the tester's block has ended, so anything it reports while being
    // destroyed is still collected.
    qInstallMessageHandler(previous);
    testerFindings = nullptr;
    // googletest evaluates the streamed message only when the expectation fails, so front() is
    // reached only when findings is non-empty.
    EXPECT_TRUE(findings.empty()) << findings.front();
}

TEST(KeyedTableModelTest, AViewKeepsItsSelectedRowAndItsScrollPosition) {
    Model model(definition());
    std::vector<Item> list;
    // Keys 0..199 start out equal to their rows, so row 120 selects key 120.
    for (int key = 0; key < 200; ++key) list.push_back({key, "a"});
    model.setRows(list);
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    // Two hundred rows cannot fit in 300 pixels, so the scroll bar has a range to keep.
    view.resize(300, 300);
    view.show();
    view.selectRow(120);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    struct Step {
        const char* name;
        std::function<void(std::vector<Item>&)> edit;
    };
    // Each step edits the same list, so the steps build on one another.
    const Step steps[] = {
        {"new texts", [](std::vector<Item>& rows) { for (Item& item : rows) item.text = "b"; }},
        {"rows above leave", [](std::vector<Item>& rows) { rows.erase(rows.begin(), rows.begin() + 10); }},
        {"rows come in above", [](std::vector<Item>& rows) { rows.insert(rows.begin(), Item{500, "n"}); }},
        {"the selected row moves up", [](std::vector<Item>& rows) {
             // Before this step, ten rows above have left and one has come in, so key 120 sits at
             // index 111.
             const auto found = std::find_if(rows.begin(), rows.end(), [](const Item& item) { return item.key == 120; });
             // Rotating [begin + 40, found + 1) brings key 120 to index 40 and moves the rows
             // between down by one; this relies on key 120 lying at index 40 or below it.
             std::rotate(rows.begin() + 40, found, found + 1);
         }},
        {"the order turns over", [](std::vector<Item>& rows) { std::reverse(rows.begin(), rows.end()); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(list);
        model.setRows(list);
        // The selection has to follow key 120 to its new row and must not stay on the old row
        // number.
        const QModelIndexList selected = view.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(model.keyAt(selected.front().row()), 120);
        EXPECT_EQ(bar->value(), scrolled);
    }
}

}  // namespace
}  // namespace quarn
