/*
 * Builds the installer's file-system errors. Each factory puts the path and the system's message
 * for the code into a localised sentence. what() returns that sentence, while the base class keeps
 * the path and the code.
 */
#include "kit/control/InstallFileError.h"

#include <utility>

#include "kit/text/L10n.h"

namespace quarn {

// The base class is built first from description, so moving it into description_ afterwards still
// leaves the base its text.
InstallFileError::InstallFileError(std::string description, const std::filesystem::path& path,
                                   std::error_code reason)
    : std::filesystem::filesystem_error(description, path, reason), description_(std::move(description)) {}

InstallFileError InstallFileError::folder(const std::filesystem::path& folder, std::error_code reason) {
    return {T("Could not create the folder %@: %@", folder.string(), reason.message()), folder, reason};
}

InstallFileError InstallFileError::launchAgent(const std::filesystem::path& file, std::error_code reason) {
    return {T("Could not write the launch agent %@: %@", file.string(), reason.message()), file, reason};
}

InstallFileError InstallFileError::loginEntry(const std::filesystem::path& file, std::error_code reason) {
    return {T("Could not write the login entry %@: %@", file.string(), reason.message()), file, reason};
}

}  // namespace quarn
