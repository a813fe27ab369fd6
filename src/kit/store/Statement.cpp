/*
 * Wraps SQLite's prepared statements: Statement owns one sqlite3_stmt and shares ownership of its
 * Database, and Row reads columns of the statement's current result row. A statement is used by
 * binding values, calling step() until it returns false, and then reset() before running it again.
 * Errors from binding or stepping are thrown as DBError step, with the connection's last message.
 */
#include "kit/store/Statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "kit/store/DBError.h"
#include "kit/store/Database.h"

namespace quarn {
namespace {

// SQLite's "copy the bytes now" destructor value (-1); the header's macro is an old-style cast.
sqlite3_destructor_type transient() {
    return reinterpret_cast<sqlite3_destructor_type>(static_cast<intptr_t>(-1));
}

}  // namespace

// --- Row ---

int64_t Row::integer(int32_t column) const { return sqlite3_column_int64(stmt_, column); }

double Row::real(int32_t column) const { return sqlite3_column_double(stmt_, column); }

bool Row::isNull(int32_t column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// The type is checked first because sqlite3_column_int64 returns 0 for NULL, so a stored 0 and a
// NULL would read alike.
std::optional<int64_t> Row::intOrNil(int32_t column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::optional<double> Row::doubleOrNil(int32_t column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::string Row::text(int32_t column) const { return textOrNil(column).value_or(std::string()); }

std::optional<std::string> Row::textOrNil(int32_t column) const {
    // The text is fetched before its length, so that sqlite3_column_bytes reports the size of the
    // UTF-8 form just returned.
    const unsigned char* bytes = sqlite3_column_text(stmt_, column);
    if (bytes == nullptr) return std::nullopt;
    const int length = sqlite3_column_bytes(stmt_, column);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// --- Statement ---

Statement::Statement(sqlite3_stmt* stmt, std::shared_ptr<Database> db) : stmt_(stmt), db_(std::move(db)) {}

Statement::~Statement() { finalize(); }

// The source is left with a null handle, so its destructor does nothing and any later use of it
// aborts in live().
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::move(other.db_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this check, a self-move would finalize the very statement it then takes back.
    if (this != &other) {
        finalize();
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = std::move(other.db_);
    }
    return *this;
}

sqlite3_stmt* Statement::live() const {
    if (stmt_ == nullptr) {
        std::fputs("statement finalized\n", stderr);
        std::abort();
    }
    return stmt_;
}

void Statement::throwStep() const { throw DBError::step(db_->lastMessage()); }

Statement& Statement::bind(const std::vector<SQLValue>& values) {
    // SQLite numbers its parameters from 1, so the values {a, b, c} go to ?1, ?2 and ?3.
    int32_t index = 1;
    for (const auto& value : values) bind(value, index++);
    return *this;
}

void Statement::bind(const SQLValue& value, int32_t index) {
    sqlite3_stmt* stmt = live();
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<int64_t>(&value.value)) {
        rc = sqlite3_bind_int64(stmt, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value.value)) {
        rc = sqlite3_bind_double(stmt, index, *real);
    } else if (const auto* text = std::get_if<std::string>(&value.value)) {
        // The length is given: texts may hold NUL bytes. SQLITE_TRANSIENT makes SQLite copy it.
        rc = sqlite3_bind_text64(stmt, index, text->data(), text->size(), transient(), SQLITE_UTF8);
    } else {
        // Any value that is neither an integer, a real nor a text binds as NULL.
        rc = sqlite3_bind_null(stmt, index);
    }
    if (rc != SQLITE_OK) throwStep();
}

bool Statement::step() {
    const int rc = sqlite3_step(live());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Every other result code, such as SQLITE_BUSY, is thrown.
    throwStep();
}

void Statement::reset() {
    sqlite3_stmt* stmt = live();
    sqlite3_reset(stmt);
    // After the bindings are cleared, a parameter left unbound in the next run reads as NULL.
    sqlite3_clear_bindings(stmt);
}

void Statement::finalize() {
    if (stmt_ == nullptr) return;
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// This is the connection's last inserted rowid, from whichever statement on it inserted last.
int64_t Statement::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_->handle()); }

}  // namespace quarn
