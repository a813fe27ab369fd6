/*
 * Turns GrowthRow records into the growth board's rows and cells. shownRows keeps the rows whose
 * saturated increase is positive. cells formats one row, using increase and rate for the values
 * and the orange thresholds, and rate's absence for the "Not enough samples" note. The other
 * functions supply labels: owner kinds, the localized start time, the window picker's options and
 * the column headers, plus the hours of series a selection loads.
 */
#include "app/present/growth/GrowthPresenter.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

#include "app/present/common/OutsideText.h"
#include "app/present/common/SaturatingMath.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

std::vector<GrowthRow> GrowthPresenter::shownRows(const std::vector<GrowthRow>& rows) {
    std::vector<GrowthRow> out;
    // Rows that shrank or stayed level are dropped; the kept rows keep their input order.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out),
                 [](const GrowthRow& row) { return increase(row) > 0; });
    return out;
}

int64_t GrowthPresenter::increase(const GrowthRow& row) {
    return saturating::sub(row.lastMemory, row.firstMemory);
}

std::optional<double> GrowthPresenter::rate(const GrowthRow& row, double minimumReliableSpan) {
    const double span = static_cast<double>(saturating::sub(row.lastTS, row.firstTS));
    // The negated test also treats a NaN minimum as not enough data.
    if (!(span >= minimumReliableSpan)) return std::nullopt;
    // Spans under 60 s count as 60 s when the caller's minimum allows them: 6,000,000 bytes over
    // 10 s gives 6,000,000 / 60 × 86,400 = 8,640,000,000 bytes a day.
    return static_cast<double>(increase(row)) / std::max(span, 60.0) * 86'400.0;
}

std::string GrowthPresenter::kindLabel(const std::optional<std::string>& kind) {
    if (!kind) return Fmt::emDash;
    if (*kind == "app") return T("App");
    if (*kind == "agent") return T("User service");
    if (*kind == "daemon") return T("Daemon");
    if (*kind == "system") return T("System");
    if (*kind == "unknown") return T("Unknown");
    // Any other stored string also shows as a dash.
    return Fmt::emDash;
}

std::string GrowthPresenter::shownName(const GrowthRow& row) {
    // Only the system owner stored as "System" is translated; every other name stays as stored, on
    // one line.
    if (row.kind == "system" && row.attributionName == "System") return T("System");
    return outside_text::line(row.displayName());
}

std::string GrowthPresenter::dayOptionLabel(int64_t days) {
    return days == 1 ? T("1 day") : T("%d days", days);
}

int64_t GrowthPresenter::seriesHours(int64_t growthDays) {
    // 7 days gives 168 hours and 45 days is capped at 720; the saturating multiply keeps huge day
    // counts from wrapping before the cap.
    return std::min<int64_t>(saturating::mul(growthDays, 24), 720);
}

std::string GrowthPresenter::startedText(int64_t startedAt) {
    if (startedAt < 1) return Fmt::emDash;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(startedAt);
    // The Chinese UI uses a Chinese locale and a year-month-day pattern; otherwise the default
    // locale with a month-day-year pattern. The time uses the locale's short format in both cases.
    const QLocale locale = L10n::isChinese() ? QLocale(QLocale::Chinese, QLocale::China) : QLocale();
    const QString date = L10n::isChinese() ? locale.toString(time.date(), QStringLiteral("yyyy年M月d日"))
                                           : locale.toString(time.date(), QStringLiteral("MMM d, yyyy"));
    return (date + QLatin1Char(' ') + locale.toString(time.time(), QLocale::ShortFormat)).toStdString();
}

GrowthCells GrowthPresenter::cells(const GrowthRow& row, double minimumReliableSpan) {
    GrowthCells cells;
    cells.id = row.id;
    cells.displayName = shownName(row);
    // The second line is filled only when the display name differs from the process name.
    if (row.displayName() != row.name) cells.processName = outside_text::line(row.name);
    cells.firstText = Fmt::bytes(row.firstMemory);
    cells.lastText = Fmt::bytes(row.lastMemory);
    const int64_t grew = increase(row);
    // A zero or negative increase shows as a dash.
    cells.increaseText = grew >= 1 ? "+" + Fmt::bytes(grew) : Fmt::emDash;
    // Strictly above 64 MiB turns orange.
    cells.increaseTint = grew > orangeBytes ? Tint::orange : Tint::secondary;
    if (const auto perDay = rate(row, minimumReliableSpan)) {
        cells.rateReliable = true;
        cells.rateText = Fmt::rate(*perDay);
        cells.rateTint = *perDay > static_cast<double>(orangeBytes) ? Tint::orange : Tint::primary;
    } else {
        cells.rateText = T("Not enough samples");
        cells.rateTint = Tint::tertiary;
        // Fixed wording: it names the board's usual minimum, whatever the argument.
        cells.rateHelp = T("At least 30 minutes of data is needed to estimate a rate");
    }
    cells.spanText = Fmt::duration(static_cast<double>(saturating::sub(row.lastTS, row.firstTS)));
    cells.pidText = std::to_string(row.pid);
    cells.startedText = startedText(row.startedAt);
    cells.ownerText = kindLabel(row.kind);
    return cells;
}

std::vector<std::string> GrowthPresenter::headers() {
    return {T("App / Process"), T("First → Last"), T("Increase"), T("Rate"), T("Span"), "PID", T("Started"),
            T("Owner")};
}

}  // namespace quarn
