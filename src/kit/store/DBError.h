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
    // A history database that could not be opened, with what went wrong in
    // a few words: "Could not open the history database <file>: <reason>".
    static DBError openFile(const std::string& file, std::string reason);

    Kind kind() const { return kind_; }
    // SQLite's message (English).
    const std::string& message() const { return message_; }
    // The statement text for prepare and exec failures, else "".
    const std::string& sql() const { return sql_; }
    // The file of an openFile error, else "".
    const std::string& file() const { return file_; }
    // The operating system's error number behind an open failure; 0 when
    // there was none or it is not known.
    int systemError() const { return systemError_; }
    DBError& withSystemError(int number) {
        systemError_ = number;
        return *this;
    }

    // The localised description in the language active now.
    std::string description() const;
    // The description in the language active when the error was made.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    DBError(Kind kind, std::string sql, std::string message);

    Kind kind_;
    std::string sql_;
    std::string message_;
    std::string file_;
    int systemError_ = 0;
    std::string what_;
};

// The system's text for an error number, lower-cased to follow a colon:
// "permission denied".
std::string systemReason(int errorNumber);

}  // namespace quarn
