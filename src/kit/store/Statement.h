// A compiled statement of a Database and the row reader over its results.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/store/SQLValue.h"

struct sqlite3_stmt;

namespace quarn {

class Database;

// The current result row of a statement. Column indexes start at 0.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    int64_t integer(int32_t column) const;   // NULL reads as 0
    double real(int32_t column) const;       // NULL reads as 0
    std::optional<int64_t> intOrNil(int32_t column) const;
    std::optional<double> doubleOrNil(int32_t column) const;
    std::string text(int32_t column) const;  // "" when NULL
    std::optional<std::string> textOrNil(int32_t column) const;
    bool isNull(int32_t column) const;

private:
    sqlite3_stmt* stmt_;
};

// Made only by Database::prepare. Holds its connection, so the connection
// outlives every statement; destroying the statement finalizes it.
class Statement {
public:
    Statement(sqlite3_stmt* stmt, std::shared_ptr<Database> db);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds values to parameters 1, 2, 3 ... in order; stops at the first
    // failure, which is thrown as DBError step.
    Statement& bind(const std::vector<SQLValue>& values);
    // Binds one value to a 1-based parameter index.
    void bind(const SQLValue& value, int32_t index);
    // True when a row is available, false when done; throws DBError step.
    bool step();
    // Rewinds the statement and clears its bindings.
    void reset();
    // Frees the statement; later calls do nothing.
    void finalize();

    int64_t lastInsertRowID() const;
    // Readers of the current row.
    Row row() const { return Row(live()); }
    int64_t integer(int32_t column) const { return row().integer(column); }
    double real(int32_t column) const { return row().real(column); }
    std::optional<std::string> text(int32_t column) const { return row().textOrNil(column); }

    sqlite3_stmt* rawHandle() const { return stmt_; }

private:
    // The statement; stops the program when used after finalize().
    sqlite3_stmt* live() const;
    [[noreturn]] void throwStep() const;

    sqlite3_stmt* stmt_ = nullptr;
    std::shared_ptr<Database> db_;
};

}  // namespace quarn
