// The shared components as widgets: the verdict card before and after the
// first sample and its help popover, the memory bar's segments, chips that
// never truncate, the badge, the memory mark, the empty hint and the
// evidence list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>

#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/chart/Chart.h"
#include "app/ui/components/EvidenceList.h"
#include "app/ui/components/KindBadge.h"
#include "app/ui/components/MemoryBar.h"
#include "app/ui/components/MemoryText.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/SteadyLabel.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/VerdictCard.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/present/shell/Tab.h"
#include "app/testlib/PaintCounter.h"

namespace quarn {
namespace {

constexpr int64_t GiB = 1024LL * 1024 * 1024;

TEST(VerdictCardTest, BeforeTheFirstSampleThereIsNoBar) {
    VerdictCard card;
    card.resize(900, 200);
    card.show();
    EXPECT_EQ(card.content().headline, "Sampling…");
    EXPECT_FALSE(card.memoryBar()->isVisible());
    ASSERT_EQ(card.machineChips().size(), 3u);
    EXPECT_EQ(card.machineChips()[0]->content().value, "0.0%");
    EXPECT_EQ(card.machineChips()[1]->content().value, "0.00");

    MachineSample machine;
    machine.memTotal = 16 * GiB;
    machine.memApp = 4 * GiB;
    machine.memFree = GiB / 2;
    machine.memCached = GiB / 2;
    card.setInputs(Verdict{2, "Memory is short", {"one", "two"}}, machine, 300, std::nullopt);
    EXPECT_TRUE(card.memoryBar()->isVisible());
    EXPECT_EQ(card.content().level, Tint::red);
    EXPECT_EQ(card.memoryChips()[0]->content().tint, Tint::orange);  // 1 GiB of 16 available
    EXPECT_EQ(card.machineChips()[2]->content().value, "300");
}

TEST(VerdictCardTest, HelpButtonOpensAndClosesThePopover) {
    VerdictCard card;
    card.show();
    EXPECT_FALSE(card.showHelp());
    EXPECT_EQ(card.helpButton()->toolTip(), "How memory sufficiency is decided");
    card.helpButton()->click();
    EXPECT_TRUE(card.showHelp());
    ASSERT_NE(card.helpPopover(), nullptr);
    EXPECT_TRUE(card.helpPopover()->isVisible());
    card.helpPopover()->close();
    EXPECT_FALSE(card.showHelp());
}

// A sample that changes nothing shown draws nothing; a changed figure
// repaints its chip over the cached frame, which is drawn again only for a
// new level or size; the bar repaints only when an edge moves on screen.
TEST(VerdictCardTest, RepaintsOnlyWhatASampleChanged) {
    VerdictCard card;
    card.resize(1200, 200);
    card.show();
    MachineSample machine;
    machine.memTotal = 16 * GiB;
    machine.memApp = 4 * GiB;
    machine.memFree = 8 * GiB;
    machine.cpuBusy = 12;
    const Verdict fine{0, "Memory is fine", {"Pressure is normal"}};
    card.setInputs(fine, machine, 300, std::nullopt);
    test::PaintCounter::settle();
    const int renders = card.renders();
    const int frames = card.backgroundRenders();
    ASSERT_GE(frames, 1);

    test::PaintCounter counter(card);
    card.setInputs(fine, machine, 300, std::nullopt);
    machine.memApp += 1024;  // far below a pixel of the bar
    card.setInputs(fine, machine, 300, std::nullopt);
    test::PaintCounter::settle();
    EXPECT_EQ(counter.paints(card), 0);
    EXPECT_EQ(counter.layouts(card), 0);
    EXPECT_EQ(card.renders(), renders);

    machine.cpuBusy = 47;
    card.setInputs(fine, machine, 300, std::nullopt);
    test::PaintCounter::settle();
    EXPECT_EQ(card.renders(), renders + 1);
    EXPECT_GE(counter.paints(*card.machineChips()[0]), 1);
    EXPECT_EQ(counter.paints(*card.memoryBar()), 0);
    EXPECT_EQ(counter.paints(*card.memoryChips()[1]), 0);
    EXPECT_EQ(card.backgroundRenders(), frames);

    // The detail line's figures change, its height does not: the card is
    // not laid out again (only the line's own box hears of it).
    const auto cardLayouts = [&] {
        int lines = 0;
        for (const SteadyLabel* line : card.findChildren<SteadyLabel*>()) lines += counter.layouts(*line);
        return counter.layouts(card) - lines;
    };
    machine.memApp += 2 * GiB;
    card.setInputs(Verdict{0, "Memory is fine", {"Pressure is normal, 3.44 GB in use"}}, machine, 300, std::nullopt);
    test::PaintCounter::settle();
    const int laidOut = cardLayouts();
    card.setInputs(Verdict{0, "Memory is fine", {"Pressure is normal, 3.45 GB in use"}}, machine, 300, std::nullopt);
    test::PaintCounter::settle();
    EXPECT_EQ(counter.paints(*card.memoryBar()), 1);
    EXPECT_EQ(card.backgroundRenders(), frames);
    EXPECT_EQ(cardLayouts(), laidOut);

    card.setInputs(Verdict{2, "Memory is short", {"Pressure is critical"}}, machine, 300, std::nullopt);
    test::PaintCounter::settle();
    EXPECT_EQ(card.backgroundRenders(), frames + 1);
    card.resize(1000, card.height());
    test::PaintCounter::settle();
    EXPECT_EQ(card.backgroundRenders(), frames + 2);
}

// A line of figures that change without needing another height is only
// redrawn: nothing around it is laid out again. A text that needs another
// height, or a width at which the line was not measured since, lays out.
TEST(SteadyLabelTest, OnlyANewHeightLaysOutAroundTheLine) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* line = new SteadyLabel(TextStyle::caption, Tint::secondary);
    auto* below = new QLabel("below");
    column->addWidget(line);
    column->addWidget(below);
    column->addStretch(1);
    line->setText("Used 3.43 GB / 23.54 GB · Wired 152.6 MB");
    window.resize(600, 200);
    window.show();
    test::PaintCounter::settle();
    const int oneLine = line->height();
    test::PaintCounter counter(window);
    const auto aroundTheLine = [&] { return counter.layouts(window) - counter.layouts(*line); };

    line->setText("Used 3.44 GB / 23.54 GB · Wired 152.9 MB");
    test::PaintCounter::settle();
    EXPECT_EQ(aroundTheLine(), 0);
    EXPECT_GE(counter.paints(*line->label()), 1);
    EXPECT_EQ(line->text(), "Used 3.44 GB / 23.54 GB · Wired 152.9 MB");

    QString longer;
    for (int i = 0; i < 12; ++i) longer += "Used 3.44 GB / 23.54 GB · ";
    line->setText(longer);
    test::PaintCounter::settle();
    EXPECT_GE(aroundTheLine(), 1);
    EXPECT_GT(line->height(), oneLine);
    EXPECT_EQ(line->height(), line->label()->heightForWidth(line->width()));
    EXPECT_GE(below->y(), line->geometry().bottom());

    // Back to one line: the room it took is given back.
    line->setText("Used 3.45 GB / 23.54 GB · Wired 153.0 MB");
    test::PaintCounter::settle();
    EXPECT_EQ(line->height(), oneLine);

    // A new text that kept its height, then a narrower window: the line is
    // measured again at the new width and wraps.
    line->setText("Used 3.46 GB / 23.54 GB · Wired 153.1 MB");
    test::PaintCounter::settle();
    window.resize(120, 200);
    test::PaintCounter::settle();
    EXPECT_GT(line->height(), oneLine);
    EXPECT_EQ(line->height(), line->label()->heightForWidth(line->width()));
}

TEST(MemoryBarTest, SegmentsMeasuredAgainstOneByteWhenTheTotalIsZero) {
    MemoryBar bar;
    bar.resize(100, 7);
    MachineSample machine;
    machine.memTotal = 0;
    machine.memApp = 2;
    machine.memFree = 0;
    bar.setMachine(machine);
    const auto rects = bar.segmentRects();
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_DOUBLE_EQ(rects[0].width(), 200);
    EXPECT_DOUBLE_EQ(rects[1].width(), 0);

    machine.memTotal = 100;
    machine.memApp = 50;
    machine.memCached = 25;
    bar.setMachine(machine);
    const auto shares = bar.segmentRects();
    EXPECT_DOUBLE_EQ(shares[0].width(), 50);
    EXPECT_DOUBLE_EQ(shares[3].width(), 25);
    EXPECT_EQ(bar.segments()[3].title, "Cached (reclaimable)");
}

// Live figures repaint a chip and the bar on every sample; their rounded
// card and outline are drawn once per size (and palette).
TEST(ComponentsTest, ChipAndBarKeepTheirStaticDrawing) {
    QWidget window;
    auto* chip = new MetricChip("CPU", "1.0%", Tint::primary, &window);
    auto* bar = new MemoryBar(&window);
    bar->setGeometry(0, 60, 400, 7);
    window.resize(420, 80);
    window.show();
    test::PaintCounter::settle();
    MachineSample machine;
    machine.memTotal = 16 * GiB;
    for (int i = 2; i < 6; ++i) {
        chip->setContent({"CPU", std::to_string(i) + ".0%", Tint::primary});
        machine.memApp = i * GiB;
        bar->setMachine(machine);
        test::PaintCounter::settle();
    }
    EXPECT_EQ(chip->backgroundRenders(), 1);
    EXPECT_EQ(bar->outlineRenders(), 1);
    bar->resize(300, 7);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Qt::black);
    chip->setPalette(dark);
    test::PaintCounter::settle();
    EXPECT_EQ(chip->backgroundRenders(), 2);
    EXPECT_EQ(bar->outlineRenders(), 2);
}

TEST(ComponentsTest, ChipsKeepTheirFullTexts) {
    MetricChip chip("Available", "1023.99 GB", Tint::green);
    const QFontMetrics value(chip.font());
    EXPECT_GE(chip.sizeHint().width(), QFontMetrics(chip.font()).horizontalAdvance("1023.99 GB"));
    EXPECT_EQ(chip.minimumSizeHint(), chip.sizeHint());
    const int before = chip.sizeHint().width();
    chip.setContent({"Available", "1023.99 GB \u00B7 6h +512 MB", Tint::green});
    EXPECT_GT(chip.sizeHint().width(), before);
}

TEST(ComponentsTest, BadgeMarkHintAndEvidence) {
    KindBadge badge(Attribution::Kind::daemon);
    EXPECT_EQ(badge.content().tint, Tint::orange);
    EXPECT_EQ(badge.content().label, "Daemon");

    AppGroup group;
    group.footprint = 3 * GiB;
    MemoryText text(group);
    EXPECT_TRUE(text.mark()->isHidden());
    group.rssFallback = 1;
    text.setGroup(group);
    EXPECT_FALSE(text.mark()->isHidden());
    EXPECT_EQ(text.mark()->toolTip(), "Some processes only expose RSS, not footprint");

    EmptyHint hint("internaldrive", "Disk", "No scan yet");
    EXPECT_EQ(hint.title(), "Disk");
    EXPECT_EQ(hint.message(), "No scan yet");

    EvidenceList empty;
    EXPECT_EQ(empty.findChildren<QLabel*>().size(), 1);  // the header alone
    EvidenceList list({"Bundle /Applications/X.app", "Parent 1"});
    const auto labels = list.findChildren<TintedLabel*>();
    ASSERT_EQ(labels.size(), 5);  // header, then a mark and a line per entry
    EXPECT_EQ(labels[0]->text(), "Evidence");
    EXPECT_TRUE(labels[2]->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// Qt's warnings while a block runs.
class WarningLog {
public:
    WarningLog() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) lines().append(text);
        });
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList seen;
        return seen;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST(ComponentsTest, AnEmptyHintWithoutAMessageAsksForNoNegativeHeight) {
    WarningLog warnings;
    EmptyHint bare("chart.line.uptrend.xyaxis", "No growth data yet", "");
    bare.resize(600, 400);
    for (QLabel* label : bare.findChildren<QLabel*>()) EXPECT_GE(label->minimumHeight(), 0);
    // A message that comes later gets its wrapped height, and goes again.
    bare.setTexts("History file cannot be opened", QString(40, QChar('x')).repeated(6));
    EXPECT_EQ(bare.message(), QString(40, QChar('x')).repeated(6));
    bare.setTexts("No growth data yet", "");
    EXPECT_EQ(bare.title(), "No growth data yet");
    for (QLabel* label : bare.findChildren<QLabel*>()) EXPECT_GE(label->minimumHeight(), 0);
    EXPECT_TRUE(WarningLog::lines().isEmpty()) << WarningLog::lines().join('\n').toStdString();
}

TEST(ComponentsTest, EverySymbolTheShellNamesIsBundled) {
    for (Tab tab : tab::allCases) EXPECT_TRUE(SymbolIcons::has(QString::fromUtf8(tab::icon(tab).data())));
    for (const char* name : {"checkmark.circle.fill", "exclamationmark.circle.fill", "exclamationmark.triangle.fill",
                             "info.circle", "memorychip"}) {
        EXPECT_TRUE(SymbolIcons::has(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(SymbolIcons::pixmap("no.such.symbol", 16, Qt::black).isNull());
}

TEST(PaletteTest, TintsFollowTheForcedAppearance) {
    const QPalette light = Palette::light();
    const QPalette dark = Palette::dark();
    EXPECT_FALSE(Palette::isDark(light));
    EXPECT_TRUE(Palette::isDark(dark));
    EXPECT_NE(Palette::color(Tint::green, light), Palette::color(Tint::green, dark));
    EXPECT_EQ(Palette::color(Tint::primary, dark), dark.color(QPalette::WindowText));
    EXPECT_EQ(Palette::color(Tint::accent, light), light.color(QPalette::Highlight));
    EXPECT_EQ(Palette::color(Tint::red, light, 0.4).alphaF(), 0.4f);
}

// The chart draws a line as one curve per run between its breaks, so no
// stroke crosses a gap; a point alone between two gaps still shows as a dot.
TEST(ChartTest, ALineStopsAtItsBreaks) {
    const auto linesAndDots = [](const ChartData& data) {
        Chart chart;
        chart.setData(data);
        int lines = 0;
        int dots = 0;
        for (auto* series : chart.chart()->series()) {
            if (qobject_cast<QScatterSeries*>(series)) ++dots;
            else if (qobject_cast<QLineSeries*>(series)) ++lines;
        }
        return std::pair{lines, dots};
    };
    ChartData data;
    data.xMin = 0;
    data.xMax = 20'000;
    data.yMax = 100;
    ChartLine line;
    line.points = {{0, 10}, {60, 20}, {120, 30}, {10'000, 40}, {19'000, 50}, {19'060, 60}};
    data.lines = {line};
    EXPECT_EQ(linesAndDots(data), std::pair(1, 0));
    data.lines[0].breaks = {3, 4};
    EXPECT_EQ(linesAndDots(data), std::pair(3, 1));
}

}  // namespace
}  // namespace quarn
