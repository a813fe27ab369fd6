/*
 * Turns property-list bytes into a PlistValue tree and back. parse refuses empty or oversized
 * input, runs the raw-byte nesting check, hands the bytes to libplist's binary or XML parser, and
 * copies the resulting node tree into PlistValues through the recursive convert, with PlistPtr
 * freeing libplist's tree afterwards. toXML goes the other way: build makes a fresh libplist tree
 * from a PlistValue, and libplist serialises it. PlistPass charges every file against its
 * ReadBudget before it delegates to another reader, so one pass over many folders stays bounded.
 * Each PlistValue factory sets the type tag and one payload field, leaving the others at their
 * defaults.
 */
#include "platform/PropertyList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <plist/plist.h>

#include "platform/FileSystem.h"
#include "platform/PlistNesting.h"

namespace quarn {

PlistValue PlistValue::boolean(bool value) {
    PlistValue v;
    v.type_ = Type::boolean;
    v.bool_ = value;
    return v;
}
PlistValue PlistValue::integer(int64_t value) {
    PlistValue v;
    v.type_ = Type::integer;
    v.int_ = value;
    return v;
}
PlistValue PlistValue::real(double value) {
    PlistValue v;
    v.type_ = Type::real;
    v.real_ = value;
    return v;
}
PlistValue PlistValue::string(std::string value) {
    PlistValue v;
    v.type_ = Type::string;
    v.text_ = std::move(value);
    return v;
}
PlistValue PlistValue::data(std::string bytes) {
    PlistValue v;
    v.type_ = Type::data;
    v.text_ = std::move(bytes);
    return v;
}
PlistValue PlistValue::date(double unixSeconds) {
    PlistValue v;
    v.type_ = Type::date;
    v.real_ = unixSeconds;
    return v;
}
PlistValue PlistValue::array(Array items) {
    PlistValue v;
    v.type_ = Type::array;
    v.array_ = std::move(items);
    return v;
}
PlistValue PlistValue::dictionary(Dictionary entries) {
    PlistValue v;
    v.type_ = Type::dictionary;
    v.dict_ = std::move(entries);
    return v;
}

std::optional<bool> PlistValue::asBool() const {
    if (type_ != Type::boolean) return std::nullopt;
    return bool_;
}
std::optional<int64_t> PlistValue::asInteger() const {
    if (type_ != Type::integer) return std::nullopt;
    return int_;
}
// Integers widen to doubles, so an integer 3 reads here as 3.0, while asInteger refuses a real.
std::optional<double> PlistValue::asReal() const {
    if (type_ == Type::real) return real_;
    if (type_ == Type::integer) return static_cast<double>(int_);
    return std::nullopt;
}
std::optional<std::string> PlistValue::asString() const {
    if (type_ != Type::string) return std::nullopt;
    return text_;
}
std::optional<std::string> PlistValue::asData() const {
    if (type_ != Type::data) return std::nullopt;
    return text_;
}
std::optional<double> PlistValue::asDate() const {
    if (type_ != Type::date) return std::nullopt;
    return real_;
}
const PlistValue::Array* PlistValue::asArray() const { return type_ == Type::array ? &array_ : nullptr; }
const PlistValue::Dictionary* PlistValue::asDictionary() const {
    return type_ == Type::dictionary ? &dict_ : nullptr;
}

// Linear scan in file order; if a key appears twice, the first entry wins.
const PlistValue* PlistValue::find(std::string_view key) const {
    if (type_ != Type::dictionary) return nullptr;
    for (const auto& [name, value] : dict_) {
        if (name == key) return &value;
    }
    return nullptr;
}

std::optional<std::string> PlistValue::stringFor(std::string_view key) const {
    const PlistValue* value = find(key);
    return value != nullptr ? value->asString() : std::nullopt;
}

// An existing key is replaced in place and keeps its position; a new key goes at the end, which
// preserves file order for toXML.
void PlistValue::set(const std::string& key, PlistValue value) {
    if (type_ != Type::dictionary) return;
    for (auto& [name, existing] : dict_) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    dict_.emplace_back(key, std::move(value));
}

// Erases only the first entry with that key, matching the entry that find and set use.
bool PlistValue::remove(std::string_view key) {
    if (type_ != Type::dictionary) return false;
    const auto it = std::find_if(dict_.begin(), dict_.end(), [&](const auto& entry) { return entry.first == key; });
    if (it == dict_.end()) return false;
    dict_.erase(it);
    return true;
}

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr double plistEpochOffset = 978307200.0;

// Freeing the root node releases its whole subtree, because libplist containers own their
// children.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Takes ownership of a string allocated by libplist: it copies the text, then frees it. Null
// becomes an empty string.
std::string takeString(char* text) {
    if (text == nullptr) return {};
    std::string value(text);
    std::free(text);
    return value;
}

// `depth` counts the containers around `node`. The bytes were checked
// before parsing; the bound here only keeps the recursion safe on its own.
std::optional<PlistValue> convert(plist_t node, int depth) {
    if (node == nullptr) return std::nullopt;
    const plist_type type = plist_get_node_type(node);
    // The root sits at depth 0, so containers at depths 0 through 63 pass. That is 64 levels,
    // matching maxNesting with the outermost container counted as level 1.
    if ((type == PLIST_ARRAY || type == PLIST_DICT) && depth >= plist::maxNesting) return std::nullopt;
    switch (type) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PlistValue::boolean(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // libplist keeps negative integers as their two's complement.
            return PlistValue::integer(std::bit_cast<int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PlistValue::real(value);
        }
        case PLIST_STRING: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            return PlistValue::string(takeString(text));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // A null buffer becomes empty data. The explicit length keeps embedded zero bytes.
            std::string value(bytes != nullptr ? bytes : "", bytes != nullptr ? static_cast<size_t>(length) : 0);
            std::free(bytes);
            return PlistValue::data(std::move(value));
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            // Seconds and microseconds count from 2001; seconds 0 and micros 500000 give
            // 978307200.5 Unix seconds.
            return PlistValue::date(plistEpochOffset + seconds + micros / 1e6);
        }
        case PLIST_ARRAY: {
            PlistValue::Array items;
            items.reserve(plist_array_get_size(node));
            // Walked with an iterator: looking items up by number would walk
            // the array from its start for each one.
            plist_array_iter iter = nullptr;
            plist_array_new_iter(node, &iter);
            // Without an iterator the array is treated as empty rather than failed.
            if (iter == nullptr) return PlistValue::array({});
            while (true) {
                plist_t item = nullptr;
                plist_array_next_item(node, iter, &item);
                if (item == nullptr) break;
                auto converted = convert(item, depth + 1);
                // One item that cannot be converted fails the whole array, and with it every
                // container above. The iterator is freed before returning.
                if (!converted) {
                    std::free(iter);
                    return std::nullopt;
                }
                items.push_back(std::move(*converted));
            }
            std::free(iter);
            return PlistValue::array(std::move(items));
        }
        case PLIST_DICT: {
            PlistValue::Dictionary entries;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            if (iter == nullptr) return PlistValue::dictionary({});
            while (true) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                // The end of the dictionary shows as a null value; any key handed back with it is
                // still freed.
                if (value == nullptr) {
                    std::free(key);
                    break;
                }
                std::string name = takeString(key);
                auto converted = convert(value, depth + 1);
                if (!converted) {
                    std::free(iter);
                    return std::nullopt;
                }
                entries.emplace_back(std::move(name), std::move(*converted));
            }
            std::free(iter);
            return PlistValue::dictionary(std::move(entries));
        }
        default:
            // Keys, UIDs and anything newer: not part of the lists we read.
            return std::nullopt;
    }
}

// Mirrors convert. The caller owns the returned node, and each child passes into its parent
// container when appended or set.
plist_t build(const PlistValue& value) {
    switch (value.type()) {
        case PlistValue::Type::boolean: return plist_new_bool(*value.asBool() ? 1 : 0);
        // Undoes the bit_cast in convert, so negative integers go through unchanged.
        case PlistValue::Type::integer: return plist_new_uint(std::bit_cast<uint64_t>(*value.asInteger()));
        case PlistValue::Type::real: return plist_new_real(*value.asReal());
        case PlistValue::Type::string: return plist_new_string(value.asString()->c_str());
        case PlistValue::Type::data: {
            const std::string bytes = *value.asData();
            return plist_new_data(bytes.data(), bytes.size());
        }
        case PlistValue::Type::date: {
            // floor keeps the fraction non-negative: Unix 978307199.75 gives since -0.25, whole -1
            // and 750000 micros.
            const double since = *value.asDate() - plistEpochOffset;
            const double whole = std::floor(since);
            return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((since - whole) * 1e6));
        }
        case PlistValue::Type::array: {
            plist_t node = plist_new_array();
            for (const auto& item : *value.asArray()) plist_array_append_item(node, build(item));
            return node;
        }
        case PlistValue::Type::dictionary: {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : *value.asDictionary()) plist_dict_set_item(node, key.c_str(), build(item));
            return node;
        }
    }
    // Reached only if type() holds a value outside the enum; it yields an empty dictionary.
    return plist_new_dict();
}

}  // namespace

namespace plist {

std::optional<PlistValue> parse(std::string_view bytes) {
    // maxFileBytes (4 MiB) is also what makes the uint32_t length below exact.
    if (bytes.empty() || bytes.size() > maxFileBytes) return std::nullopt;
    // libplist parses recursively: too deep a list must never reach it.
    if (!nestingWithin(bytes)) return std::nullopt;
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(bytes.size());
    // When parsing fails, root stays null and convert answers absent.
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    // Owns the libplist tree on every return path; convert has copied everything it needs before
    // the tree is freed.
    PlistPtr owner(root);
    return convert(root, 0);
}

std::optional<PlistValue> readFile(const std::filesystem::path& file) {
    auto bytes = fs::readRegularFile(file, maxFileBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::string toXML(const PlistValue& value) {
    PlistPtr root(build(value));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    std::string text(xml != nullptr ? xml : "", xml != nullptr ? length : 0);
    // Frees the buffer plist_to_xml allocated; text already holds its own copy.
    plist_to_xml_free(xml);
    return text;
}

}  // namespace plist

namespace {

class FilePlistReader final : public PlistReader {
public:
    std::optional<PlistValue> read(const std::filesystem::path& file) const override { return plist::readFile(file); }
};

}  // namespace

std::optional<PlistValue> PlistPass::read(const std::filesystem::path& file) const {
    // A size that cannot be read counts as 0 bytes, so the file costs only its file count, and the
    // inner reader decides whether it can be read.
    const uint64_t size = fs::fileSize(file).value_or(0);
    // A list over the read bound is refused unread: it costs the pass a file, not its bytes.
    if (size > plist::maxFileBytes) {
        budget_.take(0);
        return std::nullopt;
    }
    // When the budget is spent, the file is not opened at all, and this pass refuses every later
    // file too.
    if (!budget_.take(size)) return std::nullopt;
    return reader_.read(file);
}

const PlistReader& PlistReader::system() {
    // Built on first use; C++ makes that construction safe when several threads call this at once.
    static const FilePlistReader reader;
    return reader;
}

}  // namespace quarn
