// Typed settings of one domain. Absent keys read as absent, never as false or 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

namespace quarn {

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<bool> boolFor(const std::string& key) const = 0;
    virtual std::optional<std::string> stringFor(const std::string& key) const = 0;
    virtual std::optional<int64_t> integerFor(const std::string& key) const = 0;
    virtual std::optional<double> doubleFor(const std::string& key) const = 0;

    virtual void set(const std::string& key, bool value) = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
    virtual void set(const std::string& key, int64_t value) = 0;
    virtual void set(const std::string& key, double value) = 0;
    virtual void remove(const std::string& key) = 0;

    // True when the stored settings exist but cannot be read (too large, too
    // deeply nested, not a property list of keys): every key then reads as
    // absent although its value is unknown, and nothing is written over them.
    virtual bool unreadable() const { return false; }
    // Moves unreadable settings aside, as "<file>.bad" beside the file (or
    // "<file>.bad.2", "<file>.bad.3" … when earlier copies are there), so
    // that new settings can be written without destroying the old ones.
    // Returns where they went; absent when there was nothing to move or the
    // move failed.
    virtual std::optional<std::filesystem::path> setAside() { return std::nullopt; }

    void set(const std::string& key, const char* value) { set(key, std::string(value)); }
    void set(const std::string& key, int value) { set(key, static_cast<int64_t>(value)); }

    // The app's own domain, "com.ostrivel.quarn", under Folders::current().
    static UserDefaults& standard();
    // Another domain (such as the earlier product's "com.wendrill.app");
    // null when the name cannot be a domain.
    static std::unique_ptr<UserDefaults> suite(const std::string& name);
    // Where a domain's file lives below a config folder.
    static std::filesystem::path domainFile(const std::filesystem::path& configFolder, const std::string& name);
};

// Settings kept as a property-list file, rewritten atomically with mode 0600
// on every change. The file is read again when another process changed it.
// A file that cannot be read is never written over: changes are kept in
// memory until setAside() has moved it out of the way.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

    std::optional<bool> boolFor(const std::string& key) const override;
    std::optional<std::string> stringFor(const std::string& key) const override;
    std::optional<int64_t> integerFor(const std::string& key) const override;
    std::optional<double> doubleFor(const std::string& key) const override;

    void set(const std::string& key, bool value) override;
    void set(const std::string& key, const std::string& value) override;
    void set(const std::string& key, int64_t value) override;
    void set(const std::string& key, double value) override;
    void remove(const std::string& key) override;
    bool unreadable() const override;
    std::optional<std::filesystem::path> setAside() override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::optional<PlistValue> lookup(const std::string& key) const;
    void store(const std::string& key, std::optional<PlistValue> value);
    void reloadIfChanged() const;  // caller holds mutex_

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable PlistValue values_;
    mutable std::optional<std::filesystem::file_time_type> loadedStamp_;
    mutable uint64_t loadedSize_ = 0;
    mutable bool unreadable_ = false;  // the file as last loaded exists but did not read
};

}  // namespace quarn
