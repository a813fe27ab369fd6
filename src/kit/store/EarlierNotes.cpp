#include "kit/store/EarlierNotes.h"

#include <charconv>
#include <optional>

#include "kit/store/Database.h"
#include "kit/support/ControlText.h"
#include "kit/support/Log.h"

namespace quarn::earlier_notes {
namespace {

// The row id of the last note row from before this version (see lastEarlierRow).
constexpr const char* lastEarlierRowKey = "notes_last_earlier_row";
// Set by a version that rewrote every note row into today's form once.
constexpr const char* rewrittenKey = "notes_stored_form";

std::optional<std::string> metaValue(Database& db, const char* key) {
    std::optional<std::string> value;
    db.query("SELECT v FROM meta WHERE k = ?1", {SQLValue::text(key)}, [&](const Row& row) { value = row.text(0); });
    return value;
}

// The note rows there now: every row, or none where a version rewrote
// them all into today's form.
int64_t rowsNow(Database& db) {
    if (metaValue(db, rewrittenKey)) return 0;
    return db.scalarInt("SELECT max(rowid) FROM note").value_or(0);
}

// The row noted in the file; the rows there now when what is noted is no
// row id. Absent when nothing is noted yet.
std::optional<int64_t> noted(Database& db) {
    const auto text = metaValue(db, lastEarlierRowKey);
    if (!text) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < 0) return rowsNow(db);
    return value;
}

}  // namespace

std::vector<Place> placesOf(std::string_view key) {
    std::vector<Place> places{Place{control_text::stored(key), Form::today}};
    std::string earlier = control_text::escaped(key);
    if (earlier != places.front().key) places.push_back(Place{std::move(earlier), Form::earlier});
    return places;
}

std::optional<std::string> writtenOutName(std::string_view todayKey) {
    // The earlier form keeps a text without controls as it is.
    if (control_text::stored(todayKey) == todayKey) return std::nullopt;
    return std::string(todayKey);
}

bool alsoTodaysKey(std::string_view earlierKey) {
    return control_text::stored(control_text::fromStored(earlierKey)) == earlierKey;
}

std::string inForm(std::string_view text, Form form) {
    return form == Form::today ? control_text::stored(text) : control_text::escaped(text);
}

std::string fromForm(std::string_view stored, Form form) {
    return form == Form::today ? control_text::fromStored(stored) : std::string(stored);
}

int64_t lastEarlierRow(Database& db) {
    // Every opening after the first: one read, and no write lock is taken.
    if (const auto last = noted(db)) return *last;
    try {
        return db.transaction([&] {
            // Another program may have noted it meanwhile.
            if (const auto last = noted(db)) return *last;
            const int64_t last = rowsNow(db);
            db.query("INSERT INTO meta (k, v) VALUES (?1, ?2)",
                     {SQLValue::text(lastEarlierRowKey), SQLValue::text(std::to_string(last))}, [](const Row&) {});
            return last;
        });
    } catch (const DBError& error) {
        Log::debug(std::string("The last note row of earlier versions is noted at a later opening: ") + error.what());
        return rowsNow(db);
    }
}

}  // namespace quarn::earlier_notes
