/*
 * Keeps settings as one property-list file per domain, below the config folder's Quarn folder.
 * FileUserDefaults holds the parsed dictionary in memory under a mutex. Every read and write first
 * calls reloadIfChanged, which parses again only when the file's modification time or size differs
 * from what was last loaded or written. store rewrites the whole dictionary after each change,
 * except while the file on disk is unreadable. In that case changes stay in memory until setAside
 * moves the file to a ".bad" name. The standard domain finds its file through Folders::current()
 * on every call and makes a new FileUserDefaults when that path changes.
 */
#include "platform/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Folders.h"

namespace quarn {
namespace {

constexpr const char* standardDomain = "com.ostrivel.quarn";

// These checks keep a name from leaving the Quarn folder, so "../x" and "a/b" are refused.
bool isDomainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The standard domain follows Folders::current(), so a test that points the
// folders at a temporary tree never writes the real settings.
class StandardDefaults final : public UserDefaults {
public:
    std::optional<bool> boolFor(const std::string& key) const override { return target().boolFor(key); }
    std::optional<std::string> stringFor(const std::string& key) const override { return target().stringFor(key); }
    std::optional<int64_t> integerFor(const std::string& key) const override { return target().integerFor(key); }
    std::optional<double> doubleFor(const std::string& key) const override { return target().doubleFor(key); }
    void set(const std::string& key, bool value) override { target().set(key, value); }
    void set(const std::string& key, const std::string& value) override { target().set(key, value); }
    void set(const std::string& key, int64_t value) override { target().set(key, value); }
    void set(const std::string& key, double value) override { target().set(key, value); }
    void remove(const std::string& key) override { target().remove(key); }
    bool unreadable() const override { return target().unreadable(); }
    std::optional<std::filesystem::path> setAside() override { return target().setAside(); }

private:
    FileUserDefaults& target() const {
        const auto file = domainFile(Folders::current().config, standardDomain);
        std::lock_guard lock(mutex_);
        // When the path has changed, the earlier object and anything it held only in memory are
        // replaced.
        if (!defaults_ || defaults_->file() != file) defaults_ = std::make_shared<FileUserDefaults>(file);
        return *defaults_;
    }

    mutable std::mutex mutex_;
    mutable std::shared_ptr<FileUserDefaults> defaults_;
};

// Moves `file` to the first of "<file>.bad", "<file>.bad.2", "<file>.bad.3" …
// that names nothing yet, so each unreadable file set aside keeps its own
// copy. link() refuses a name that exists, so an earlier copy is never
// replaced; where the file system has no links, a rename to a name just
// seen free does the same.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file) {
    // After 1000 taken names the move gives up and returns nothing.
    constexpr int maxCopies = 1000;
    for (int number = 1; number <= maxCopies; ++number) {
        std::filesystem::path aside = file;
        aside += number == 1 ? std::string(".bad") : ".bad." + std::to_string(number);
        std::error_code error;
        // Any name that exists, even as a dangling symbolic link, is skipped, as is any name whose
        // status cannot be read.
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found) continue;
        if (::link(file.c_str(), aside.c_str()) == 0) {
            // The original goes only after the new name exists. If the original cannot be removed,
            // the new link is undone and the file counts as not moved.
            std::filesystem::remove(file, error);
            if (!error) return aside;
            std::filesystem::remove(aside, error);
            return std::nullopt;
        }
        // Another process took this name since the check, so the next number is tried.
        if (errno == EEXIST) continue;
        // For any other link failure the code falls back to a rename.
        std::filesystem::rename(file, aside, error);
        if (error) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    // A function-local static is built once, on first use, even when several threads call this at
    // the same time.
    static StandardDefaults defaults;
    return defaults;
}

std::unique_ptr<UserDefaults> UserDefaults::suite(const std::string& name) {
    if (!isDomainName(name)) return nullptr;
    return std::make_unique<FileUserDefaults>(domainFile(Folders::current().config, name));
}

std::filesystem::path UserDefaults::domainFile(const std::filesystem::path& configFolder, const std::string& name) {
    // For example, config "/home/u/.config" with name "a.b" gives
    // "/home/u/.config/Quarn/a.b.plist".
    return configFolder / "Quarn" / (name + ".plist");
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

void FileUserDefaults::reloadIfChanged() const {
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(file_, error);
    // A file that cannot be stamped is treated as missing, and unreadable_ is cleared so the next
    // store creates a new file.
    if (error) {
        // No file (yet, or any more): no keys.
        values_ = PlistValue();
        loadedStamp_.reset();
        unreadable_ = false;
        return;
    }
    // Comparing the size as well catches a rewrite that leaves the timestamp unchanged.
    const uint64_t size = fs::fileSize(file_).value_or(0);
    if (loadedStamp_ && *loadedStamp_ == stamp && loadedSize_ == size) return;
    auto parsed = plist::readFile(file_);
    // A property list whose top level is not a dictionary also counts as unreadable.
    unreadable_ = !parsed || parsed->type() != PlistValue::Type::dictionary;
    // An unreadable file leaves an empty dictionary, so every key reads as absent.
    values_ = unreadable_ ? PlistValue() : std::move(*parsed);
    loadedStamp_ = stamp;
    loadedSize_ = size;
}

bool FileUserDefaults::unreadable() const {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    return unreadable_;
}

std::optional<std::filesystem::path> FileUserDefaults::setAside() {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    // A readable or missing file is not moved.
    if (!unreadable_) return std::nullopt;
    const auto aside = moveAside(file_);
    if (!aside) return std::nullopt;
    // No file now: the next change starts a new one.
    values_ = PlistValue();
    unreadable_ = false;
    // With no stamp recorded, the next reload sees a missing file and starts empty.
    loadedStamp_.reset();
    return *aside;
}

std::optional<PlistValue> FileUserDefaults::lookup(const std::string& key) const {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    const PlistValue* value = values_.find(key);
    if (value == nullptr) return std::nullopt;
    return *value;
}

void FileUserDefaults::store(const std::string& key, std::optional<PlistValue> value) {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    if (value) {
        values_.set(key, std::move(*value));
    } else if (!values_.remove(key)) {
        return;
    }
    // Writing now would replace settings that may still be recovered.
    if (unreadable_) return;
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (fs::writeFileAtomically(file_, plist::toXML(values_), 0600)) {
        // Recording the stamp and size of this write keeps the next call from parsing the file
        // just written.
        loadedStamp_ = std::filesystem::last_write_time(file_, error);
        loadedSize_ = fs::fileSize(file_).value_or(0);
        // If the new stamp cannot be read, resetting it forces a full reload next time.
        if (error) loadedStamp_.reset();
    }
}

std::optional<bool> FileUserDefaults::boolFor(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return std::nullopt;
    if (auto flag = value->asBool()) return flag;
    // An integer counts as a flag, with 0 reading as false and any other value as true.
    if (auto number = value->asInteger()) return *number != 0;
    return std::nullopt;
}

std::optional<std::string> FileUserDefaults::stringFor(const std::string& key) const {
    auto value = lookup(key);
    return value ? value->asString() : std::nullopt;
}

std::optional<int64_t> FileUserDefaults::integerFor(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return std::nullopt;
    if (auto number = value->asInteger()) return number;
    if (auto real = value->asReal()) {
        // Only a finite real inside the 64-bit range becomes an integer.
        if (!std::isfinite(*real) || *real >= 9.2e18 || *real <= -9.2e18) return std::nullopt;
        return static_cast<int64_t>(*real);
    }
    // A flag reads as 1 or 0.
    if (auto flag = value->asBool()) return *flag ? 1 : 0;
    return std::nullopt;
}

std::optional<double> FileUserDefaults::doubleFor(const std::string& key) const {
    auto value = lookup(key);
    return value ? value->asReal() : std::nullopt;
}

// Every setter goes through store, so each one reloads first and may rewrite the whole file.
void FileUserDefaults::set(const std::string& key, bool value) { store(key, PlistValue::boolean(value)); }
void FileUserDefaults::set(const std::string& key, const std::string& value) { store(key, PlistValue::string(value)); }
void FileUserDefaults::set(const std::string& key, int64_t value) { store(key, PlistValue::integer(value)); }
void FileUserDefaults::set(const std::string& key, double value) { store(key, PlistValue::real(value)); }
void FileUserDefaults::remove(const std::string& key) { store(key, std::nullopt); }

}  // namespace quarn
