// Property lists (XML and binary), read with libplist into a plain value tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ReadBudget.h"

namespace quarn {

class PlistValue {
public:
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };
    using Array = std::vector<PlistValue>;
    using Dictionary = std::vector<std::pair<std::string, PlistValue>>;  // in file order

    PlistValue() = default;  // an empty dictionary
    static PlistValue boolean(bool value);
    static PlistValue integer(int64_t value);
    static PlistValue real(double value);
    static PlistValue string(std::string value);
    static PlistValue data(std::string bytes);
    static PlistValue date(double unixSeconds);
    static PlistValue array(Array items);
    static PlistValue dictionary(Dictionary entries);

    Type type() const { return type_; }

    // Typed reads: absent when the value has another type.
    std::optional<bool> asBool() const;
    std::optional<int64_t> asInteger() const;
    std::optional<double> asReal() const;          // integers read as reals too
    std::optional<std::string> asString() const;
    std::optional<std::string> asData() const;
    std::optional<double> asDate() const;          // Unix seconds
    const Array* asArray() const;
    const Dictionary* asDictionary() const;

    // Dictionary lookup; null when this is no dictionary or has no such key.
    const PlistValue* find(std::string_view key) const;
    // The text under `key`, when it is a string.
    std::optional<std::string> stringFor(std::string_view key) const;
    // Sets (or replaces) `key` in a dictionary; does nothing on other types.
    void set(const std::string& key, PlistValue value);
    // Removes `key` from a dictionary; false when it was not there.
    bool remove(std::string_view key);

private:
    Type type_ = Type::dictionary;
    bool bool_ = false;
    int64_t int_ = 0;
    double real_ = 0;
    std::string text_;  // string, data bytes
    Array array_;
    Dictionary dict_;
};

namespace plist {

// The largest property list any caller reads.
inline constexpr uint64_t maxFileBytes = 4ull * 1024 * 1024;
// What one pass over folders of property lists that any program can fill
// (the launchd folders, the application folders) reads at most: this many
// lists and this many bytes of them. A Mac's launchd folders hold a few
// hundred lists of a few KiB, its applications' Info.plists a few MiB in
// all; the bound is a few largest lists.
inline constexpr std::size_t maxPassFiles = 2000;
inline constexpr uint64_t maxPassBytes = 16ull * 1024 * 1024;

// Parses XML or binary property-list bytes; absent when malformed.
std::optional<PlistValue> parse(std::string_view bytes);
// Reads a regular file of at most maxFileBytes; absent for anything else.
std::optional<PlistValue> readFile(const std::filesystem::path& file);
// XML text of a value.
std::string toXML(const PlistValue& value);

}  // namespace plist

// The property-list reader that code above the platform layer is handed, so
// tests can count or refuse reads.
class PlistReader {
public:
    virtual ~PlistReader() = default;
    virtual std::optional<PlistValue> read(const std::filesystem::path& file) const = 0;

    static const PlistReader& system();
};

// The reader of one pass over folders of property lists: it reads through
// another reader until plist::maxPassFiles lists or plist::maxPassBytes
// bytes (by the files' sizes) were asked for, and reads nothing after
// that. For one thread's pass at a time.
class PlistPass final : public PlistReader {
public:
    explicit PlistPass(const PlistReader& reader) : reader_(reader) {}
    std::optional<PlistValue> read(const std::filesystem::path& file) const override;

private:
    const PlistReader& reader_;
    mutable ReadBudget budget_{plist::maxPassFiles, plist::maxPassBytes};
};

}  // namespace quarn
