// Why a process action was refused or failed. The description is what the
// app shows the user, in the language chosen when the error was made.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quarn {

class ProcessActionError : public std::exception {
public:
    enum class Kind : int32_t {
        protectedProcess,  // a critical process or this program itself; carries the process's name
        notPermitted,      // another user's process; carries the message
        failed,            // a signal could not be sent; carries the message
        launchd,           // launchctl could not do what was asked; carries the message
    };

    // "%@ is a critical system process; refusing to act" with `name`.
    static ProcessActionError protectedProcess(std::string name);
    static ProcessActionError notPermitted(std::string message);
    static ProcessActionError failed(std::string message);
    static ProcessActionError launchd(std::string message);

    Kind kind() const { return kind_; }
    // The carried text: the process's name for protectedProcess, else the message.
    const std::string& text() const { return text_; }
    // The localised description.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    ProcessActionError(Kind kind, std::string text, std::string description);

    Kind kind_;
    std::string text_;
    std::string description_;
};

}  // namespace quarn
