/*
 * Builds DBError values through named factories that set the kind, the SQL text and SQLite's
 * message, and renders them as text. The constructor stores the description in what_, so what()
 * returns a stable string in the language active when the error was made. openFile sets file_
 * after construction and therefore recomputes what_ to pick up the file-specific sentence.
 */
#include "kit/store/DBError.h"

#include <utility>

#include "kit/text/L10n.h"
#include "platform/FileSystem.h"

namespace quarn {

DBError::DBError(Kind kind, std::string sql, std::string message)
    : kind_(kind), sql_(std::move(sql)), message_(std::move(message)) {
    what_ = description();
}

DBError DBError::open(std::string message) { return DBError(Kind::open, {}, std::move(message)); }
DBError DBError::prepare(std::string sql, std::string message) {
    return DBError(Kind::prepare, std::move(sql), std::move(message));
}
DBError DBError::openFile(const std::string& file, std::string reason) {
    DBError error(Kind::open, {}, std::move(reason));
    error.file_ = file;
    error.what_ = error.description();
    return error;
}
DBError DBError::step(std::string message) { return DBError(Kind::step, {}, std::move(message)); }
DBError DBError::exec(std::string sql, std::string message) {
    return DBError(Kind::exec, std::move(sql), std::move(message));
}

std::string systemReason(int errorNumber) {
    std::string text = fs::errorText(errorNumber);
    // Only an ASCII capital first letter is lowered: "Permission denied" becomes "permission
    // denied". An empty text, or one that starts any other way, is returned as is.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string DBError::description() const {
    switch (kind_) {
        case Kind::open:
            // English in every language: the translation table has no such sentence.
            if (!file_.empty()) return "Could not open the history database " + file_ + ": " + message_;
            return T("Cannot open the database: %@", message_);
        case Kind::prepare: return T("SQL prepare failed: %@ \u2014 %@", message_, sql_);
        case Kind::step: return T("SQL step failed: %@", message_);
        case Kind::exec: return T("SQL exec failed: %@ \u2014 %@", message_, sql_);
    }
    // Reached only for a kind outside the four enumerators; it falls back to the bare message.
    return message_;
}

}  // namespace quarn
