/*
 * Produces the disk page's texts and state from the scan results. header and body read a
 * DiskPageInput. While a scan runs, the header shows only progress; otherwise it shows the summary
 * and scan note when results exist. body picks the scanning view only when a scan runs with no
 * results yet, so earlier results stay in the table during a rescan. Totals split entries by
 * isOrphan, and sizeText renders every figure together with its known flag.
 */
#include "app/present/disk/DiskPresenter.h"

#include <cmath>

#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

// Whether every entry that passes `counts` was measured in full.
template <typename Counts>
bool totalsKnown(const std::vector<AppDiskUsage>& usage, Counts counts) {
    // One counted entry that is not fully measured makes its whole group a lower bound. An empty
    // list, or one with no matching entry, counts as known.
    for (const auto& entry : usage) {
        if (counts(entry) && !entry.totalKnown()) return false;
    }
    return true;
}

}  // namespace

std::string DiskPresenter::sizeText(int64_t bytes, bool known) {
    // A known figure is shown exactly, even when zero. An unknown figure below one byte means
    // nothing was read and gives "Unknown". A larger unknown figure is a lower bound, e.g. "≥ 1.2
    // MB".
    if (known) return Fmt::bytes(bytes);
    if (bytes < 1) return T("Unknown");
    return "\u2265 " + Fmt::bytes(bytes);
}

int64_t DiskPresenter::appsTotal(const std::vector<AppDiskUsage>& usage) {
    int64_t sum = 0;
    for (const auto& entry : usage) {
        // Leftovers entries are left out here and summed by orphanTotal instead.
        if (!entry.isOrphan) sum += entry.total();
    }
    return sum;
}

int64_t DiskPresenter::orphanTotal(const std::vector<AppDiskUsage>& usage) {
    int64_t sum = 0;
    for (const auto& entry : usage) {
        if (entry.isOrphan) sum += entry.total();
    }
    return sum;
}

std::string DiskPresenter::description() {
    return T("Installed files + cache, settings and data folders, by allocated size (not logical size)");
}

std::string DiskPresenter::rescanTitle() { return T("Rescan"); }

std::string DiskPresenter::summary(const std::vector<AppDiskUsage>& usage) {
    const bool appsKnown = totalsKnown(usage, [](const AppDiskUsage& entry) { return !entry.isOrphan; });
    const bool orphansKnown = totalsKnown(usage, [](const AppDiskUsage& entry) { return entry.isOrphan; });
    std::string text = T("Apps %@", sizeText(appsTotal(usage), appsKnown));
    const int64_t orphans = orphanTotal(usage);
    // With no leftovers entry, the total is 0 and counts as known, so the summary names apps
    // alone.
    if (orphans >= 1 || !orphansKnown) text += " \u00B7 " + T("Leftovers %@", sizeText(orphans, orphansKnown));
    return text;
}

std::string DiskPresenter::scanNote(double scannedAt, double duration, double now) {
    // The age counts whole seconds of the scan's end, as the relative text expects.
    const auto endSeconds = static_cast<int64_t>(std::trunc(scannedAt));
    return T("Scanned %@, took %.0f s", Fmt::relative(endSeconds, now), duration);
}

DiskHeader DiskPresenter::header(const DiskPageInput& input, double now) {
    DiskHeader header;
    header.rescanEnabled = !input.scanning;
    // While scanning, rescan is disabled and the header returns early, so summary and scanNote
    // stay empty even when earlier results exist.
    if (input.scanning) {
        header.showProgress = true;
        header.progress = input.progress;
        header.current = outside_text::line(input.current);
        return header;
    }
    // A null or empty result list leaves the header blank, and the scan note also needs scannedAt.
    if (input.usage == nullptr || input.usage->empty()) return header;
    header.summary = summary(*input.usage);
    if (input.scannedAt) header.scanNote = scanNote(*input.scannedAt, input.scanDuration, now);
    return header;
}

DiskBody DiskPresenter::body(const DiskPageInput& input) {
    const bool empty = input.usage == nullptr || input.usage->empty();
    // The order of checks matters: scanning with no results gives the scanning view, any results
    // (scanning or not) give the table, and only the rest is empty.
    if (input.scanning && empty) return DiskBody::scanning;
    if (!empty) return DiskBody::table;
    return DiskBody::empty;
}

std::string DiskPresenter::scanningText(const std::string& current) {
    return T("Scanning %@", outside_text::line(current));
}

std::string DiskPresenter::scanningNote() {
    return T("The first scan takes tens of seconds depending on the size of your home folder. Results are cached for "
             "10 minutes.");
}

std::string DiskPresenter::emptyTitle() { return T("See how much disk each app uses"); }

std::string DiskPresenter::emptyMessage() {
    return T("Counts each app's installed files and its folders in ~/.cache, ~/.config, ~/.local/share, "
             "~/.local/state, ~/.var/app and ~/snap.");
}

std::string DiskPresenter::startScanTitle() { return T("Start scan"); }

std::string DiskPresenter::noSelectionText() { return T("Select an app for details"); }

std::vector<std::string> DiskPresenter::columnHeaders() {
    return {T("App"), T("Total"), T("Installed files"), T("Data"), T("Cache"), T("Items")};
}

DiskRowCells DiskPresenter::row(const AppDiskUsage& entry) {
    DiskRowCells cells;
    cells.id = entry.id;
    cells.name = outside_text::line(entry.displayName());
    cells.symbol = entry.isOrphan ? "questionmark.folder" : "app.fill";
    cells.symbolTint = entry.isOrphan ? Tint::orange : Tint::secondary;
    if (entry.isOrphan) cells.leftoverBadge = T("Leftover");
    cells.probableMarker = entry.hasProbableItems();
    if (cells.probableMarker) {
        cells.probableHelp = T("Includes a folder matched by name; may contain data from other apps by the same "
                               "vendor");
    }
    cells.total = sizeText(entry.total(), entry.totalKnown());
    // When another app's row counts the installed files, this narrow cell names that app and
    // carries the full sentence as its help. Otherwise the cell shows the bundle size.
    if (const auto owner = entry.filesCountedUnder()) {
        cells.bundle = T("With %@", outside_text::line(*owner));
        cells.bundleHelp = sharedFilesNote(entry);
    } else {
        cells.bundle = sizeText(entry.appBytes(), entry.appBytesKnown());
    }
    // Data is the same remainder the detail pane's chip shows: total minus installed files minus
    // cache.
    cells.data = sizeText(entry.total() - entry.appBytes() - entry.cacheBytes(), entry.dataBytesKnown());
    cells.cache = sizeText(entry.cacheBytes(), entry.cacheBytesKnown());
    cells.items = std::to_string(entry.items.size());
    return cells;
}

std::string DiskPresenter::bundleText(const AppDiskUsage& entry) {
    if (const auto owner = entry.filesCountedUnder()) return T("Shared with %@", outside_text::line(*owner));
    return sizeText(entry.appBytes(), entry.appBytesKnown());
}

std::string DiskPresenter::sharedFilesNote(const AppDiskUsage& entry) {
    const auto owner = entry.filesCountedUnder();
    if (!owner) return {};
    return T("Installed in one package with %@, whose row counts the package's files.", outside_text::line(*owner));
}

const AppDiskUsage* DiskPresenter::entry(const std::vector<AppDiskUsage>& usage,
                                             const std::optional<std::string>& id) {
    // No id means no selection. A duplicate id resolves to its first entry in list order.
    if (!id) return nullptr;
    for (const auto& candidate : usage) {
        if (candidate.id == *id) return &candidate;
    }
    return nullptr;
}

std::vector<std::string> DiskPresenter::menuTitles(const std::vector<AppDiskUsage>& usage,
                                                       const std::optional<std::string>& id) {
    if (entry(usage, id) == nullptr) return {};
    return {T("Show in File Manager")};
}

std::optional<std::string> DiskPresenter::revealPath(const AppDiskUsage& entry) {
    // bundlePath is preferred. An entry without one falls back to the first element of items as
    // stored, and an entry with neither gives nothing.
    if (entry.bundlePath) return entry.bundlePath;
    if (!entry.items.empty()) return entry.items.front().path;
    return std::nullopt;
}

std::optional<std::string> DiskPresenter::environmentSelection(const std::optional<std::string>& value) {
    // An empty value counts as absent, the same as an unset one.
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace quarn
