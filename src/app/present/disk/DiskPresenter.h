// What the disk page shows for the model's disk state: the header (progress
// or summary and scan note), which body applies, the table's cells, the
// table's context menu and the environment pre-selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
#include "kit/disk/AppDiskUsage.h"

namespace quarn {

// The disk state the page reads from the model.
struct DiskPageInput {
    const std::vector<AppDiskUsage>* usage = nullptr;  // the scan results, largest total first
    bool scanning = false;                             // a scan runs
    double progress = 0;                               // 0 to 1, the running scan's progress
    std::string current;                               // what the running scan measures now
    std::optional<double> scannedAt;                   // Unix seconds of the last scan's end
    double scanDuration = 0;                           // seconds the last scan took
};

// The header row right of the description.
struct DiskHeader {
    bool showProgress = false;  // the 130-point bar and `current`; only while a scan runs
    double progress = 0;        // 0 to 1
    std::string current;        // shown beside the bar
    std::string summary;        // "Apps …"; empty when there is none to show
    std::string scanNote;       // "Scanned …, took … s"; empty without a finished scan or results
    bool rescanEnabled = true;  // false while a scan runs
};

enum class DiskBody { scanning, table, empty };

// One row of the table, every cell as text.
struct DiskRowCells {
    std::string id;                   // the entry's id, the row identity
    std::string name;                 // as the scanner gave it
    std::string symbol;               // "app.fill", or "questionmark.folder" for the leftovers entry
    Tint symbolTint = Tint::secondary;
    std::string leftoverBadge;        // "Leftover" for the leftovers entry, else empty
    bool probableMarker = false;      // the "?" after the name
    std::string probableHelp;         // the marker's help text
    std::string total;
    std::string bundle;
    std::string bundleHelp;           // the bundle cell's help text; empty when it needs none
    std::string data;
    std::string cache;
    std::string items;                // the number of items, not localised
    friend bool operator==(const DiskRowCells&, const DiskRowCells&) = default;
};

class DiskPresenter {
public:
    static constexpr const char* probableMarker = "?";

    // A figure of bytes as the page shows it: a figure that left out what
    // could not be read is a lower bound ("≥ 1.2 MB"), and nothing read at
    // all is "Unknown", never "—".
    static std::string sizeText(int64_t bytes, bool known);

    static int64_t appsTotal(const std::vector<AppDiskUsage>& usage);
    static int64_t orphanTotal(const std::vector<AppDiskUsage>& usage);

    static std::string description();
    static std::string rescanTitle();
    // "Apps 1.2 GB", then " · Leftovers 300 MB" when leftovers hold at least
    // a byte (or could not all be read).
    static std::string summary(const std::vector<AppDiskUsage>& usage);
    // "Scanned 5 min ago, took 12 s", the age taken at `now` (Unix seconds).
    static std::string scanNote(double scannedAt, double duration, double now);
    static DiskHeader header(const DiskPageInput& input, double now);
    static DiskBody body(const DiskPageInput& input);

    // The scanning page's texts.
    static std::string scanningText(const std::string& current);
    static std::string scanningNote();
    // The empty state's texts.
    static std::string emptyTitle();
    static std::string emptyMessage();
    static std::string startScanTitle();
    // The inspector's text when nothing (or an unknown id) is selected.
    static std::string noSelectionText();

    static std::vector<std::string> columnHeaders();
    static DiskRowCells row(const AppDiskUsage& entry);
    // The Bundle figure: the bytes of the installed files, or, where another
    // app's row counts them, "Shared with <app>" ("With <app>" in the
    // table's narrow column, whose help text says it in full).
    static std::string bundleText(const AppDiskUsage& entry);
    // Where another app's row counts the entry's installed files: which one,
    // as a sentence; else empty.
    static std::string sharedFilesNote(const AppDiskUsage& entry);

    // The first entry with `id`, or null.
    static const AppDiskUsage* entry(const std::vector<AppDiskUsage>& usage, const std::optional<std::string>& id);
    // The table menu: "Show in File Manager" when `id` names an entry, else nothing.
    static std::vector<std::string> menuTitles(const std::vector<AppDiskUsage>& usage,
                                               const std::optional<std::string>& id);
    // What "Show in File Manager" reveals: the bundle, else the first item's path.
    static std::optional<std::string> revealPath(const AppDiskUsage& entry);

    // The selection QUARN_DISK_SELECT asks for: its value when present and not empty.
    static std::optional<std::string> environmentSelection(const std::optional<std::string>& value);
    // Whether showing the page starts an unforced scan.
    static bool scansWhenShown(const std::vector<AppDiskUsage>& usage) { return usage.empty(); }
};

}  // namespace quarn
