#include "kit/store/EarlierNotes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/store/Database.h"
#include "kit/support/ControlText.h"
#include "kit/text/Fmt.h"

namespace quarn::earlier_notes {
namespace {

// Set once every note row is in today's form.
constexpr const char* doneKey = "notes_stored_form";
// The earliest inventory day stored in today's form (see Store).
constexpr const char* inventoryFormDayKey = "inventory_stored_form_day";

struct NoteRow {
    std::string key;
    std::string title;
    std::string body;
    std::string source;
    int64_t updatedAt = 0;
};

std::optional<std::string> metaValue(Database& db, const char* key) {
    std::optional<std::string> value;
    db.query("SELECT v FROM meta WHERE k = ?1", {SQLValue::text(key)}, [&](const Row& row) { value = row.text(0); });
    return value;
}

}  // namespace

void bringIntoTodaysForm(Database& db) {
    // Every opening after the first: one read, and no write lock is taken.
    if (metaValue(db, doneKey)) return;
    db.transaction([&] {
        if (metaValue(db, doneKey)) return;  // another program did it meanwhile
        const auto firstDay = metaValue(db, inventoryFormDayKey);
        std::vector<NoteRow> rows;
        db.query("SELECT key, title, body, source, updated_at FROM note", {}, [&](const Row& row) {
            rows.push_back(NoteRow{row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4)});
        });
        // Each key as it will be, with the row it will hold (the newer one
        // where two meet) and whether that row is to be written.
        struct Kept {
            NoteRow row;
            bool write = false;
        };
        std::map<std::string, Kept> kept;
        std::vector<std::string> replaced;
        for (NoteRow& row : rows) {
            const bool todaysForm = firstDay && Fmt::day(row.updatedAt) > *firstDay;
            NoteRow now = row;
            if (!todaysForm) {
                now.key = control_text::stored(row.key);
                now.title = control_text::stored(row.title);
                now.source = control_text::stored(row.source);
            }
            const bool changed = now.key != row.key || now.title != row.title || now.source != row.source;
            if (now.key != row.key) replaced.push_back(row.key);
            const auto [at, added] = kept.try_emplace(now.key, Kept{now, changed});
            if (!added && now.updatedAt > at->second.row.updatedAt) at->second = Kept{now, true};
        }
        Statement remove = db.prepare("DELETE FROM note WHERE key = ?1");
        for (const std::string& key : replaced) {
            remove.bind({SQLValue::text(key)});
            remove.step();
            remove.reset();
        }
        remove.finalize();
        Statement write = db.prepare(
            "INSERT OR REPLACE INTO note (key, title, body, source, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const auto& [key, entry] : kept) {
            if (!entry.write) continue;
            const NoteRow& row = entry.row;
            write.bind({SQLValue::text(key), SQLValue::text(row.title), SQLValue::text(row.body),
                        SQLValue::text(row.source), SQLValue::integer(row.updatedAt)});
            write.step();
            write.reset();
        }
        write.finalize();
        Statement done = db.prepare("INSERT OR REPLACE INTO meta (k, v) VALUES (?1, '1')");
        done.bind({SQLValue::text(doneKey)});
        done.step();
    });
}

}  // namespace quarn::earlier_notes
