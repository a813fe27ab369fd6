// Writes a week of plausible history through the kit's Store, so the growth,
// timeline and heat pages can be looked at with real shapes. Not a test of
// its own: run it by hand with QUARN_HISTORY_OUT=/path/quarn.sqlite and
//   quarn_tests_app_ui --gtest_also_run_disabled_tests --gtest_filter='*WriteWeekOfHistory*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "kit/store/Store.h"
#include "platform/Clock.h"

namespace quarn {
namespace {

// int64_t constants keep products such as 16 * GiB in 64-bit arithmetic.
constexpr int64_t MiB = 1 << 20;
constexpr int64_t GiB = int64_t{1} << 30;

// One simulated process. It is sampled each minute from its start onward, with its memory taken
// from the `memory` curve at its age.
struct Process {
    int32_t pid;
    int64_t startedAt;  // Unix seconds
    std::string name;
    std::string owner;
    Attribution::Kind kind;
    // Memory in bytes at `t` seconds after the process started.
    std::function<double(double t)> memory;
    double cpu;    // percent of one core, on average
    double watts;  // average power
};

TEST(HistoryWriter, DISABLED_WriteWeekOfHistory) {
    const char* out = std::getenv("QUARN_HISTORY_OUT");
    // The test fails right away if no output path is given.
    ASSERT_NE(out, nullptr) << "set QUARN_HISTORY_OUT to the database to write";
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    Store store(out);

    const int64_t now = Clock::system().nowSeconds();
    // The history covers exactly seven days, ending at the current wall clock time.
    const int64_t start = now - 7 * 86'400;
    // A fixed seed makes the noise the same on every run. The normal distribution has mean 0 and
    // standard deviation 1, and the code scales it wherever it is used.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);

    // Adds `by` once age `t` reaches `at`. For example, Slack gains a 180 MiB jump from 3.2 days
    // of age on.
    const auto step = [](double t, double at, double by) { return t >= at ? by : 0.0; };
    // Some processes start before the week and so appear from its first minute. Others start later
    // (node two days ago, java twenty hours ago, cargo fifty minutes ago). Cargo climbs 300 MiB in
    // 3000 seconds, reaching about 390 MiB at `now`.
    std::vector<Process> processes = {
        {4101, start - 3600, "Slack Helper (Renderer)", "Slack", Attribution::Kind::app,
         [&](double t) { return 320.0 * MiB + 110.0 * MiB * (t / 86'400) + step(t, 3.2 * 86'400, 180.0 * MiB); }, 4, 0.4},
        {4102, now - 2 * 86'400 - 5000, "node", "Code", Attribution::Kind::app,
         [](double t) { return 180.0 * MiB + 9.0 * MiB * (t / 3600); }, 12, 1.1},
        {4103, start - 7200, "com.apple.Virtualization.VirtualMachine", "Docker Desktop", Attribution::Kind::app,
         [&](double t) { return 2.1 * GiB + 0.25 * GiB * (t / 86'400) + step(t, 5 * 86'400, 0.6 * GiB); }, 18, 2.5},
        {4104, start - 600, "firefox", "Firefox", Attribution::Kind::app,
         [](double t) { return 900.0 * MiB + 250.0 * MiB * std::sin(t / 20'000) + 60.0 * MiB * (t / 86'400); }, 9, 1.6},
        {4105, start - 900, "pipewire", "pipewire", Attribution::Kind::daemon,
         [](double) { return 24.0 * MiB; }, 1, 0.05},
        {4106, now - 20 * 3600, "java", "IntelliJ IDEA", Attribution::Kind::app,
         [](double t) { return 1.2 * GiB + 40.0 * MiB * (t / 3600); }, 22, 1.9},
        {4107, start - 60, "QuarnAgent", "QuarnAgent", Attribution::Kind::agent,
         [](double t) { return 18.0 * MiB + 1.0 * MiB * (t / 86'400); }, 0.3, 0.02},
        {4108, start - 60, "systemd", "", Attribution::Kind::system, [](double) { return 12.0 * MiB; }, 0.1, 0.01},
        {4109, now - 50 * 60, "cargo", "", Attribution::Kind::unknown,
         [](double t) { return 90.0 * MiB + 300.0 * MiB * (t / 3000); }, 95, 6},
    };

    // One flush per minute, so the week gives 7 × 1440 + 1 = 10081 samples.
    for (int64_t ts = start; ts <= now; ts += 60) {
        std::vector<EnrichedProcess> live;
        int64_t appMemory = 0;
        for (const auto& p : processes) {
            // A process shows up only from its start time on.
            if (ts < p.startedAt) continue;
            const double t = static_cast<double>(ts - p.startedAt);
            EnrichedProcess e;
            e.sample.key = ProcKey{p.pid, p.startedAt};
            e.sample.name = p.name;
            e.sample.path = "/usr/bin/" + p.name;
            // Multiplicative noise of about 1 percent, so curves wobble without changing their
            // shape.
            const double jitter = 1 + 0.01 * noise(random);
            // The footprint is kept at 1 byte or more, even if the noise were to push the curve to
            // zero or below.
            e.sample.footprint = static_cast<int64_t>(std::max(1.0, p.memory(t) * jitter));
            e.sample.rss = e.sample.footprint;
            e.sample.source = MetricSource::footprint;
            // CPU and power vary by about 30 and 20 percent around their averages, and neither
            // goes below zero.
            e.sample.cpuPercent = std::max(0.0, p.cpu * (1 + 0.3 * noise(random)));
            e.sample.energyWatts = std::max(0.0, p.watts * (1 + 0.2 * noise(random)));
            e.sample.uid = 1000;
            e.attribution.kind = p.kind;
            // Processes without an owner (systemd, cargo) are grouped under their own name.
            e.attribution.key = p.owner.empty() ? p.name : p.owner;
            e.attribution.display = p.owner;
            // The sum of all live footprints becomes the base of the machine's app memory below.
            appMemory += *e.sample.footprint;
            live.push_back(std::move(e));
        }
        // The machine: a working day rhythm, a swap build-up on day 5, pressure runs.
        const double hour = static_cast<double>((ts / 3600) % 24);
        const double day = static_cast<double>(ts - start) / 86'400;
        MachineSample m;
        m.ts = ts;
        m.memTotal = 16 * GiB;
        // The daily swing is 2.5 ± 1.5 GiB, peaking at hour 15, where (15 - 9) / 24 of a turn is a
        // quarter and the sine is 1.
        m.memApp = appMemory + static_cast<int64_t>((2.5 + 1.5 * std::sin((hour - 9) / 24 * 2 * M_PI)) * GiB);
        m.memWired = 2 * GiB;
        m.memCompressed = static_cast<int64_t>(0.4 * GiB);
        m.memActive = m.memUsed();
        // Free memory never reports less than 200 MiB, even when used memory exceeds the 16 GiB
        // total.
        m.memFree = std::max<int64_t>(m.memTotal - m.memUsed(), 200 * MiB);
        m.memAvailable = m.memFree;
        // Swap sits near 0.3 GiB and jumps to about 1.6 GiB after day 4.5, with 0.1 GiB of noise,
        // floored at zero.
        m.swapUsed = static_cast<int64_t>(std::max(0.0, (day > 4.5 ? 1.6 : 0.3) + 0.1 * noise(random)) * GiB);
        // CPU is 18 ± 10 percent over the day, peaking at hour 6, plus noise, clamped to between 1
        // and 100.
        m.cpuBusy = std::clamp(18 + 10 * std::sin(hour / 24 * 2 * M_PI) + 3 * noise(random), 1.0, 100.0);
        // Load follows CPU; 25 percent busy gives a load of 1.0.
        m.load1 = m.cpuBusy / 25;
        const bool busy = (static_cast<int64_t>(day) == 2 && hour >= 14 && hour < 15) ||
                          (static_cast<int64_t>(day) == 5 && hour >= 10 && hour < 12);
        // Pressure is 4 in busy hours from 11 on: all of day 2's 14:00 hour and day 5's 11:00
        // hour. Day 5's 10:00 hour gets 2, and every other hour gets 1.
        m.pressure = busy ? (hour >= 11 ? 4 : 2) : 1;
        m.processCount = static_cast<int64_t>(live.size()) + 300;
        store.flush(ts, live, m, 1 * MiB, 0.1);
        // Store maintenance runs only on samples whose timestamp falls exactly on an hour.
        if (ts % 3600 == 0) store.maintain(ts);
    }

    const auto dayText = [&](int daysAgo) {
        // Dates use local time, so the app-change days match the local calendar day the given
        // number of days before `now`.
        const std::time_t t = static_cast<std::time_t>(now - daysAgo * 86'400);
        char buffer[16];
        // "YYYY-MM-DD" is 10 characters plus the terminator, which fits the 16-byte buffer.
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d", std::localtime(&t));
        return std::string(buffer);
    };
    const auto change = [](std::string day, std::string kind, std::string name, std::string detail) {
        AppChange c;
        c.day = std::move(day);
        c.kind = std::move(kind);
        c.name = name;
        c.path = "/usr/share/applications/" + name + ".desktop";
        c.detail = std::move(detail);
        return c;
    };
    // App changes are replaced per day, for five, three and one day ago.
    store.replaceAppChanges(dayText(5), {change(dayText(5), "added", "Docker Desktop", "4.36.0"),
                                         change(dayText(5), "added", "kubectl", "1.31.2")});
    store.replaceAppChanges(dayText(3), {change(dayText(3), "updated", "Firefox", "132.0 → 133.0"),
                                         change(dayText(3), "removed", "Skype", "8.120")});
    store.replaceAppChanges(dayText(1), {change(dayText(1), "added", "IntelliJ IDEA", "2024.3")});
    // One last maintenance pass at `now` after the loop and the app changes.
    store.maintain(now);
}

}  // namespace
}  // namespace quarn
