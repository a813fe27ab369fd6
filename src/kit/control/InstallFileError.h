// A file-system step of the collector installer that failed, described for
// the user: what could not be done, on which path, and the system's reason
// ("Could not write the launch agent /x/y.plist: No such file or
// directory"), rather than the standard library's raw "filesystem error: ..."
// text. It stays a filesystem_error, so its code and path remain readable.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace quarn {

class InstallFileError : public std::filesystem::filesystem_error {
public:
    // A folder the installer needs could not be created.
    static InstallFileError folder(const std::filesystem::path& folder, std::error_code reason);
    // The launch agent's property list could not be written.
    static InstallFileError launchAgent(const std::filesystem::path& file, std::error_code reason);
    // The collector's login entry (a systemd unit or an autostart entry) could not be written.
    static InstallFileError loginEntry(const std::filesystem::path& file, std::error_code reason);

    // The localised description, in the language of the error's making.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    InstallFileError(std::string description, const std::filesystem::path& path, std::error_code reason);

    std::string description_;
};

}  // namespace quarn
