// A count of one reads in the singular in English ("1 item", "1 process"),
// any other count in the plural; Chinese has one form for both.
#include <gtest/gtest.h>

#include "app/present/common/ProcessTestRecords.h"
#include "app/present/disk/DiskDetailPresenter.h"
#include "app/present/growth/GrowthDetailPresenter.h"
#include "app/present/hierarchy/HierarchyPresenter.h"
#include "app/present/menubar/MenuBarPanelPresenter.h"
#include "app/present/now/NowPresenter.h"
#include "app/present/settings/SettingsPresenter.h"
#include "app/present/startup/StartupPresenter.h"
#include "app/present/suspicious/BatchConfirmation.h"
#include "app/present/timeline/TimelinePresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// `count` processes of one app.
std::vector<EnrichedProcess> workers(int count) {
    std::vector<EnrichedProcess> processes;
    // The pids run 100, 101, and so on, and every process is named "worker".
    for (int k = 0; k < count; ++k) processes.push_back(test::process(100 + k, "worker"));
    return processes;
}

// The group "app:x" holds `count` workers; the roster menu and the quit alert count its processes.
AppGroup groupOf(int count) { return test::group("app:x", "X", workers(count)); }

// Every item is a 1 MiB cache entry with safe advice, so the advice summary's safe count equals
// `count`.
AppDiskUsage usageWithSafeItems(int count) {
    AppDiskUsage usage;
    usage.name = "X";
    for (int k = 0; k < count; ++k) {
        DiskItem item;
        item.path = "/c/" + std::to_string(k);
        item.bytes = 1 << 20;
        item.category = DiskItem::Category::cache;
        item.advice = DiskAdvice{DiskAdvice::Level::safe, "Because.", std::nullopt};
        usage.items.push_back(item);
    }
    return usage;
}

// samplesLast becomes the row count in the tick detail, and the 12 ms median shows in the same
// line; the 60 s interval is not set here.
std::string tickRows(int64_t rows) {
    SelfStats stats;
    stats.samplesLast = rows;
    stats.tickMsMedian = 12;
    SelfCostInput usage;
    usage.stats = stats;
    return SettingsPresenter::tickDetail(usage);
}

// These are `count` incidents of 3 minutes each, all at one start time. "Now" is 100 s after that
// start, so they read as today's events with a longest of 3 min. value_or turns a missing line
// into "".
std::string pressureEvents(int count) {
    std::vector<Incident> incidents(static_cast<std::size_t>(count));
    for (auto& incident : incidents) {
        incident.start = 1'700'000'000;
        incident.minutes = 3;
    }
    return MenuBarPanelPresenter::pressureLine(incidents, 1'700'000'100).value_or("");
}

// sampleCount drives the sample count in the span line; with no points given, the span reads 0
// sec.
std::string spanLine(int64_t samples) {
    GrowthRow row;
    row.id = 1;
    row.pid = 7;
    row.name = "worker";
    row.sampleCount = samples;
    return GrowthDetailPresenter::content(row, {}, {}, 0).spanLine;
}

const auto yes = [](const ProcessSample&) { return true; };

// Each case is one wording under test. text builds the string for a count, which is checked at 1
// and 2 in English and at 1 in Chinese.
struct CountCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas in the table convert to.
    std::string (*text)(int);
    std::string one;   // English for a count of 1
    std::string two;   // English for a count of 2
    std::string zh;    // Chinese for a count of 1
};

TEST(CountTextTest, OneIsSingularInEnglish) {
    const std::vector<CountCase> cases = {
        {"startup count", [](int n) { return StartupPresenter::countText(static_cast<size_t>(n)); }, "1 item",
         "2 items", "1 项"},
        {"disk advice summary",
         [](int n) { return DiskDetailPresenter(usageWithSafeItems(n)).adviceSummary()->safeCount; }, "1 item",
         "2 items", "1 项"},
        {"process tree count", [](int n) { return HierarchyPresenter::countText(n); }, "1 process", "2 processes",
         "1 个进程"},
        {"roster menu",
         [](int n) { return NowPresenter::contextMenu({groupOf(n)}, {"app:x"}, yes)->quitText; },
         "Quit app (1 process)", "Quit app (2 processes)", "退出应用（1 个进程）"},
        {"quit alert", [](int n) { return NowPresenter::quitAlert(groupOf(n), yes).message.value_or(""); },
         "This stops 1 process (\u2014 in total, helpers included). Other apps are not affected.",
         "This stops 2 processes (\u2014 in total, helpers included). Other apps are not affected.",
         "这会停止 1 个进程（共 —，包括辅助进程）。其他应用不受影响。"},
        {"batch stop", [](int n) { return BatchConfirmation::make(workers(n), "Stop").title; },
         "Stop 1 process?", "Stop 2 processes?", "Stop 1 个进程？"},
        {"timeline points", [](int n) { return TimelinePresenter::pointsText(static_cast<std::size_t>(n)); },
         "\u00B7 1 point", "\u00B7 2 points", "\u00B7 1 个点"},
        {"collector rows", [](int n) { return tickRows(n); }, "every 60 s, 12 ms CPU, 1 row",
         "every 60 s, 12 ms CPU, 2 rows", "每 60 秒，12 ms CPU，1 行"},
        {"pressure events today", [](int n) { return pressureEvents(n); },
         "1 memory-pressure event today, longest 3 min", "2 memory-pressure events today, longest 3 min",
         "今天 1 次内存压力事件，最长 3 分钟"},
        {"growth span", [](int n) { return spanLine(n); }, "Span 0 sec \u00B7 1 sample", "Span 0 sec \u00B7 2 samples",
         "跨度 0 秒 · 1 个样本"},
    };
    // The same call gives different text after the language switch, so each wording reads the
    // current L10n language at the time it is built.
    for (const auto& c : cases) {
        L10n::setLanguage(AppLanguage::english, false);
        EXPECT_EQ(c.text(1), c.one) << c.name;
        EXPECT_EQ(c.text(2), c.two) << c.name;
        L10n::setLanguage(AppLanguage::chinese, false);
        EXPECT_EQ(c.text(1), c.zh) << c.name;
    }
    // Resets to English so that later tests do not inherit Chinese.
    L10n::setLanguage(AppLanguage::english, false);
}

}  // namespace
}  // namespace quarn
