// The memory-growth board: which rows it lists, what each cell says and
// in which colour, the window picker's labels and how much series a
// selection loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
#include "kit/model/GrowthRow.h"

namespace quarn {

// The cells of one table row, ready to show.
struct GrowthCells {
    int64_t id = 0;                           // GrowthRow.id, the row's identity
    std::string displayName;                  // owner name, else process name
    std::optional<std::string> processName;   // second line: only when it differs from displayName
    std::string firstText;                    // memory at the first point
    std::string lastText;                     // memory at the last point
    std::string increaseText;                 // "+12 MB", or "—"
    Tint increaseTint = Tint::secondary;      // orange above 64 MiB
    std::string rateText;                     // "+1.2 GB/day", or "Not enough samples"
    Tint rateTint = Tint::primary;            // orange above 64 MiB a day; tertiary for the note
    bool rateReliable = false;                // false: the note, in the smallest caption size
    std::string rateHelp;                     // tooltip of the note; empty with a rate
    std::string spanText;                     // duration of the window's samples
    std::string pidText;                      // the PID in decimal
    std::string startedText;                  // local start date and time, or "—"
    std::string ownerText;                    // owner kind label, or "—"
    friend bool operator==(const GrowthCells&, const GrowthCells&) = default;
};

class GrowthPresenter {
public:
    // The size above which an increase or a daily rate is drawn orange.
    static constexpr int64_t orangeBytes = 67'108'864;

    // The rows whose memory grew, in the model's order.
    static std::vector<GrowthRow> shownRows(const std::vector<GrowthRow>& rows);
    static GrowthCells cells(const GrowthRow& row, double minimumReliableSpan);

    // Bytes gained from the first to the last point, saturated.
    static int64_t increase(const GrowthRow& row);
    // Bytes per day, dividing by at least 60 s; absent below `minimumReliableSpan`.
    static std::optional<double> rate(const GrowthRow& row, double minimumReliableSpan);
    // "App", "User service", ... for a stored kind; "—" when absent or unknown.
    static std::string kindLabel(const std::optional<std::string>& kind);
    // The row's display name as shown: the collector stores the system's
    // own owner name in English, which is shown in the page's language like
    // the Owner column; every other name as typed, on one line.
    static std::string shownName(const GrowthRow& row);
    // "1 day" or "%d days".
    static std::string dayOptionLabel(int64_t days);
    // Hours of series a selection loads under a window of `growthDays`.
    static int64_t seriesHours(int64_t growthDays);
    // "Started" cell and header line: local date and time, "—" for no start.
    static std::string startedText(int64_t startedAt);

    // Column headers, left to right ("PID" as it stands).
    static std::vector<std::string> headers();
};

}  // namespace quarn
