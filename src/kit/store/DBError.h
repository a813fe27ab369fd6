// The one error type of the history database: every SQLite failure with
// SQLite's own message, and the SQL text where one was being compiled or run.
#pragma once

#include <exception>
#include <string>

namespace quarn {

class DBError : public std::exception {
public:
    enum class Kind { open, prepare, step, exec };

    static DBError open(std::string message);
    static DBError prepare(std::string sql, std::string message);
    static DBError step(std::string message);
    static DBError exec(std::string sql, std::string message);

    Kind kind() const { return kind_; }
    // SQLite's message (English).
    const std::string& message() const { return message_; }
    // The statement text for prepare and exec failures, else "".
    const std::string& sql() const { return sql_; }

    // The localised description in the language active now.
    std::string description() const;
    // The description in the language active when the error was made.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    DBError(Kind kind, std::string sql, std::string message);

    Kind kind_;
    std::string sql_;
    std::string message_;
    std::string what_;
};

}  // namespace quarn
