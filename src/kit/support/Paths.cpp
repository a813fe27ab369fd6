/*
 * Derives the shared file locations from a Folders value and moves an earlier product's data into
 * the current support folder. The migration acts only when the old folder holds its database: if
 * the support folder does not exist yet, the old folder is renamed into place and its database
 * files renamed; otherwise the old database is copied over the current one only when the sizes
 * show it holds more data. The once-per-process flag is set before any work, so a second,
 * concurrent call returns at once without waiting for the first.
 */
#include "kit/support/Paths.h"

#include <atomic>
#include <string>
#include <system_error>

#include "platform/FileSystem.h"

namespace quarn::Paths {
namespace fsys = std::filesystem;

namespace {

// Set by the first migrateLegacyDataIfNeeded call, whether or not the migration then finds
// anything to do.
std::atomic<bool> didMigrateLegacy{false};

// The database file and its write-ahead log and shared-memory companions, which are always moved,
// removed or copied together.
constexpr const char* suffixes[] = {"", "-wal", "-shm"};

// A fresh database holds only its schema; anything above this holds data.
constexpr uint64_t emptyDatabaseBytes = 8192;

fsys::path withSuffix(const fsys::path& folder, const std::string& name, const char* suffix) {
    return folder / (name + suffix);
}

// A database worth copying over the current one.
bool legacyWins(uint64_t newSize, uint64_t legacySize) {
    // When the current database holds data, the old one wins only if strictly larger; otherwise
    // any old database with data wins. Current 8192 and old 20000 copies; current 50000 and old
    // 40000 keeps the current one.
    return newSize > emptyDatabaseBytes ? newSize < legacySize : legacySize > emptyDatabaseBytes;
}

// Moves the whole legacy folder to become the support folder and renames
// its database files. False when the move itself failed.
bool moveLegacyFolder(const fsys::path& legacy, const fsys::path& support) {
    std::error_code error;
    // The parent must exist for the rename to work; its error is overwritten by the rename's.
    fsys::create_directories(support.parent_path(), error);
    fsys::rename(legacy, support, error);
    // A failed move sends the caller on to the size comparison and copy instead.
    if (error) return false;
    for (const char* suffix : suffixes) {
        const auto from = withSuffix(support, legacyDatabaseName, suffix);
        // A companion may be missing; a failure renaming one neither stops the others nor changes
        // the result.
        if (!fsys::exists(from, error)) continue;
        fsys::rename(from, withSuffix(support, databaseName, suffix), error);
    }
    return true;
}

void copyLegacyDatabase(const fsys::path& legacy, const fsys::path& support) {
    std::error_code error;
    fsys::create_directories(support, error);
    // Remove all three targets first: a -wal left from the current database
    // must never be applied to the copied file.
    for (const char* suffix : suffixes) fsys::remove(withSuffix(support, databaseName, suffix), error);
    // Only the companions the old database has are copied, so after the removal above the copy has
    // no -wal or -shm unless the old one did.
    for (const char* suffix : suffixes) {
        const auto from = withSuffix(legacy, legacyDatabaseName, suffix);
        if (!fsys::exists(from, error)) continue;
        fsys::copy_file(from, withSuffix(support, databaseName, suffix), fsys::copy_options::overwrite_existing, error);
    }
}

}  // namespace

fsys::path supportDirectory(const Folders& folders) { return folders.applicationSupport / appName; }
fsys::path databaseURL(const Folders& folders) { return supportDirectory(folders) / databaseName; }
fsys::path logDirectory(const Folders& folders) { return supportDirectory(folders) / "Logs"; }
fsys::path agentLogURL(const Folders& folders) { return logDirectory(folders) / "agent.log"; }
fsys::path launchAgentURL(const Folders& folders) {
    return folders.userLaunchAgents() / (std::string(agentLabel) + ".plist");
}
fsys::path legacyDirectory(const Folders& folders) {
    return folders.home / "Library" / "Application Support" / legacyAppName;
}

void ensureDirectories(const Folders& folders) {
    fsys::create_directories(supportDirectory(folders));
    fsys::create_directories(logDirectory(folders));
}

std::optional<fsys::path> agentBinaryPath() {
    const auto folder = fs::ownExecutableFolder();
    // No known executable folder gives no agent path rather than a guess.
    if (!folder) return std::nullopt;
    return agentBinaryPath(*folder);
}

std::optional<fsys::path> agentBinaryPath(const fsys::path& executableFolder) {
    const auto candidate = executableFolder / agentExecutableName;
    if (!fs::isExecutableFile(candidate)) return std::nullopt;
    return candidate;
}

void migrateLegacyDataIfNeeded(const Folders& folders) {
    // exchange sets the flag before the work, so a migration that fails or finds nothing is not
    // tried again in this process.
    if (didMigrateLegacy.exchange(true)) return;
    migrateLegacyData(folders);
}

void migrateLegacyData(const Folders& folders) {
    std::error_code error;
    const auto legacy = legacyDirectory(folders);
    // An error reading the old folder or its database counts as nothing to migrate.
    if (!fsys::is_directory(legacy, error)) return;
    const auto legacyDatabase = legacy / legacyDatabaseName;
    if (!fsys::exists(legacyDatabase, error)) return;

    const auto support = supportDirectory(folders);
    // The old folder is moved whole only when the support folder is absent; if it exists or the
    // move fails, the sizes decide whether to copy.
    if (!fsys::exists(support, error) && moveLegacyFolder(legacy, support)) return;

    // A missing or unreadable file counts as size 0, which legacyWins treats as empty.
    const uint64_t newSize = fs::fileSize(databaseURL(folders)).value_or(0);
    const uint64_t legacySize = fs::fileSize(legacyDatabase).value_or(0);
    if (legacyWins(newSize, legacySize)) copyLegacyDatabase(legacy, support);
}

}  // namespace quarn::Paths
