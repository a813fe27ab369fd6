#include "platform/PlistNesting.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace quarn::plist {
namespace {

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// True when `text` leaves no quote open for a reader that honours the quote
// characters in `quotes` (and none other).
bool quotesClosed(std::string_view text, std::string_view quotes) {
    char open = 0;
    for (const char c : text) {
        if (open != 0) {
            if (c == open) open = 0;
        } else if (quotes.find(c) != std::string_view::npos) {
            open = c;
        }
    }
    return open == 0;
}

// Position of the first `closing` after `from`, when every reader ends the
// construct there: libplist honours double quotes inside tags, processing
// instructions and the document type, other readers honour single quotes
// too or none at all, and quoted text could hide `closing` from one and not
// from the other, so a list could nest deeper than this walk measured. Such
// a construct is refused (npos); no real property list has one.
std::size_t unambiguousEnd(std::string_view text, std::size_t from, std::string_view closing) {
    const std::size_t end = text.find(closing, from);
    if (end == std::string_view::npos) return end;
    const std::string_view inside = text.substr(from, end - from);
    for (const std::string_view quotes : {"\"", "'", "\"'"}) {
        if (!quotesClosed(inside, quotes)) return std::string_view::npos;
    }
    return end;
}

// The element name that starts at `from` (a tag's first word).
std::string_view nameAt(std::string_view text, std::size_t from, std::size_t end) {
    std::size_t nameEnd = from;
    while (nameEnd < end && !isNameEnd(text[nameEnd])) ++nameEnd;
    return text.substr(from, nameEnd - from);
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Position just past `closing`, searched from `from`; npos when missing.
std::size_t pastMarker(std::string_view text, std::size_t from, std::string_view closing) {
    const std::size_t at = text.find(closing, from);
    return at == std::string_view::npos ? at : at + closing.size();
}

// The binary format's trailer: the last 32 bytes of the file.
struct Trailer {
    unsigned offsetSize = 0;     // bytes per offset-table entry, 1 to 8
    unsigned refSize = 0;        // bytes per object reference, 1 to 8
    uint64_t objectCount = 0;    // entries of the offset table
    uint64_t topObject = 0;      // index of the root object
    uint64_t tableOffset = 0;    // where the offset table starts
};

constexpr std::string_view binarySignature = "bplist00";
constexpr std::size_t trailerBytes = 32;

uint64_t bigEndian(std::string_view bytes, std::size_t at, unsigned size) {
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<Trailer> readTrailer(std::string_view bytes) {
    if (bytes.size() < binarySignature.size() + trailerBytes || !bytes.starts_with(binarySignature)) {
        return std::nullopt;
    }
    const std::size_t at = bytes.size() - trailerBytes;
    Trailer trailer;
    trailer.offsetSize = static_cast<unsigned char>(bytes[at + 6]);
    trailer.refSize = static_cast<unsigned char>(bytes[at + 7]);
    trailer.objectCount = bigEndian(bytes, at + 8, 8);
    trailer.topObject = bigEndian(bytes, at + 16, 8);
    trailer.tableOffset = bigEndian(bytes, at + 24, 8);
    if (trailer.offsetSize < 1 || trailer.offsetSize > 8 || trailer.refSize < 1 || trailer.refSize > 8) {
        return std::nullopt;
    }
    // The table lies between the header and the trailer; every object needs
    // at least one byte there, so the count is bounded by the file size.
    const uint64_t tableRoom = at;
    // A list holds at most maxValues values, so more objects than that are
    // either values it may not hold or objects no reference reaches.
    if (trailer.objectCount == 0 || trailer.objectCount > tableRoom || trailer.objectCount > maxValues ||
        trailer.topObject >= trailer.objectCount ||
        trailer.tableOffset < binarySignature.size() || trailer.tableOffset > tableRoom ||
        trailer.objectCount > (tableRoom - trailer.tableOffset) / trailer.offsetSize) {
        return std::nullopt;
    }
    return trailer;
}

// One object as the walk sees it: a container and where its references lie,
// or a scalar.
struct Container {
    bool isContainer = false;  // an array, set or dictionary
    uint64_t refsAt = 0;       // file offset of the first reference
    uint64_t refCount = 0;     // references to follow (keys and values for a dictionary)
    uint64_t textBytes = 0;    // a scalar's text or data, in bytes as the parser builds it
};

// Object kinds (the marker's high nibble) that carry a count.
constexpr unsigned dataKind = 0x4;
constexpr unsigned asciiKind = 0x5;
constexpr unsigned utf16Kind = 0x6;
// UTF-16 text becomes UTF-8 of at most three bytes per unit.
constexpr uint64_t utf8BytesPerUnit = 3;

class BinaryWalk {
public:
    BinaryWalk(std::string_view bytes, const Trailer& trailer) : bytes_(bytes), trailer_(trailer) {}

    // Absent when the object lies outside the file or its references would.
    std::optional<Container> children(uint64_t object) const {
        const auto start = offset(object);
        if (!start) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(bytes_[*start]);
        const unsigned kind = marker >> 4;
        const bool text = kind == dataKind || kind == asciiKind || kind == utf16Kind;
        // Arrays (0xA), sets (0xC) and dictionaries (0xD) hold references.
        if (kind != 0xA && kind != 0xC && kind != 0xD && !text) return Container{};  // a scalar
        uint64_t at = *start + 1;
        uint64_t count = marker & 0x0F;
        if (count == 0x0F) {
            // The count follows as an integer object: marker 0x1n, 2^n bytes.
            if (at >= trailer_.tableOffset) return std::nullopt;
            const unsigned sizeMarker = static_cast<unsigned char>(bytes_[at]);
            if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0x0F) > 3) return std::nullopt;
            const unsigned size = 1u << (sizeMarker & 0x0F);
            if (trailer_.tableOffset - at - 1 < size) return std::nullopt;
            count = bigEndian(bytes_, static_cast<std::size_t>(at + 1), size);
            at += 1 + size;
        }
        if (text) {
            // As long as its count says: whether it fits is the parser's check.
            const uint64_t units = std::min<uint64_t>(count, trailer_.tableOffset);
            return Container{false, 0, 0, kind == utf16Kind ? units * utf8BytesPerUnit : units};
        }
        const uint64_t perEntry = kind == 0xD ? 2 : 1;
        const uint64_t room = (trailer_.tableOffset - at) / trailer_.refSize;
        if (count > room / perEntry) return std::nullopt;
        return Container{true, at, count * perEntry};
    }

    // The object that reference `index` of `container` names; absent when
    // it lies outside the object table.
    std::optional<uint64_t> reference(const Container& container, uint64_t index) const {
        const uint64_t at = container.refsAt + index * trailer_.refSize;
        const uint64_t object = bigEndian(bytes_, static_cast<std::size_t>(at), trailer_.refSize);
        if (object >= trailer_.objectCount) return std::nullopt;
        return object;
    }

private:
    // Where an object starts; it must lie between the header and the table.
    std::optional<uint64_t> offset(uint64_t object) const {
        const uint64_t entry = trailer_.tableOffset + object * trailer_.offsetSize;
        const uint64_t at = bigEndian(bytes_, static_cast<std::size_t>(entry), trailer_.offsetSize);
        if (at < binarySignature.size() || at >= trailer_.tableOffset) return std::nullopt;
        return at;
    }

    std::string_view bytes_;
    const Trailer& trailer_;
};

// Per object: not yet seen, on the current path, or measured.
enum class Visit : uint8_t { unseen, open, done };

// What a measured object adds to its parents.
struct Measure {
    int32_t height = 0;     // containers on the longest chain from here down (0 for a scalar)
    uint32_t expanded = 0;  // values when every shared object is counted per reference, capped
    uint64_t bytes = 0;     // text and data bytes counted the same way, capped
};

// Adds expanded counts, saturating just above the budget (the budgets are
// far below the types' ranges, so the sums never wrap).
template <typename Count>
Count addExpanded(Count a, Count b, Count budget) {
    const Count cap = budget + 1;
    return std::min<Count>(a + std::min(b, cap), cap);
}

// One container on the walk's explicit stack.
struct Frame {
    uint64_t object = 0;
    Container container;
    uint64_t next = 0;     // the next reference to follow
    Measure measure;       // of the children measured so far
};

}  // namespace

bool xmlNestingWithin(std::string_view text, int limit) {
    const std::size_t elementLimit = static_cast<std::size_t>(std::max(limit, 0)) + 2;
    struct Open {
        std::string_view name;
        bool container = false;  // an array or a dictionary
    };
    std::vector<Open> open;
    int containers = 0;
    uint64_t values = 0;  // elements besides `plist`
    bool inProlog = true;  // before the first element: where the declaration and the document type stand
    std::size_t i = 0;
    while (true) {
        const std::size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) return true;
        const std::string_view rest = text.substr(lt);
        std::size_t next = std::string_view::npos;
        if (rest.starts_with("<!--")) {
            next = pastMarker(text, lt + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            next = pastMarker(text, lt + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            // The XML declaration only: a property list has no other
            // processing instruction, and readers disagree on where one ends.
            const std::size_t end = unambiguousEnd(text, lt + 2, "?>");
            if (!inProlog || end == std::string_view::npos || nameAt(text, lt + 2, end) != "xml") return false;
            next = end + 2;
        } else if (rest.starts_with("<!DOCTYPE")) {
            // A name and an external identifier only. An internal subset
            // ("[...]") may nest brackets, which libplist does not count.
            const std::size_t end = unambiguousEnd(text, lt + 9, ">");
            if (!inProlog || end == std::string_view::npos) return false;
            if (text.substr(lt, end - lt).find('[') != std::string_view::npos) return false;
            next = end + 1;
        } else if (rest.starts_with("<!")) {
            return false;  // another declaration: none belongs in a property list
        } else if (rest.starts_with("</")) {
            const std::size_t end = unambiguousEnd(text, lt + 2, ">");
            if (end == std::string_view::npos || open.empty()) return false;
            const std::string_view name = nameAt(text, lt + 2, end);
            // The close must name the open element, so no reader can take it
            // for the close of another level.
            if (name != open.back().name || !isBlank(text.substr(lt + 2 + name.size(), end - lt - 2 - name.size()))) {
                return false;
            }
            if (open.back().container) --containers;
            open.pop_back();
            next = end + 1;
        } else {
            const std::size_t end = unambiguousEnd(text, lt + 1, ">");
            if (end == std::string_view::npos) return false;
            const std::string_view name = nameAt(text, lt + 1, end);
            const bool container = name == "array" || name == "dict";
            const bool selfClosing = end > lt + 1 && text[end - 1] == '/';
            // A self-closing tag opens and closes at once, but still stands one level down.
            if (open.size() + 1 > elementLimit || containers + (container ? 1 : 0) > limit) return false;
            if (name != "plist" && ++values > maxValues) return false;
            if (!selfClosing) {
                open.push_back({name, container});
                if (container) ++containers;
            }
            inProlog = false;
            next = end + 1;
        }
        if (next == std::string_view::npos) return false;
        i = next;
    }
}

bool binaryNestingWithin(std::string_view bytes, int limit) {
    const auto trailer = readTrailer(bytes);
    if (!trailer) return false;
    const BinaryWalk walk(bytes, *trailer);

    const auto root = walk.children(trailer->topObject);
    if (!root) return false;
    if (!root->isContainer) return root->textBytes <= maxExpandedBytesOf(bytes.size());
    if (limit < 1) return false;

    const auto budget = static_cast<uint32_t>(maxValues);
    const uint64_t byteBudget = maxExpandedBytesOf(bytes.size());
    // References of every container reached, each container once.
    uint64_t references = root->refCount;
    std::vector<Visit> visit(static_cast<std::size_t>(trailer->objectCount), Visit::unseen);
    std::vector<Measure> measured(visit.size());
    std::vector<Frame> stack;
    stack.push_back({trailer->topObject, *root, 0, {}});
    visit[static_cast<std::size_t>(trailer->topObject)] = Visit::open;

    // Adds a measured child to its parent; false once over a budget.
    const auto add = [&](Measure& parent, const Measure& child) {
        parent.height = std::max(parent.height, child.height);
        parent.expanded = addExpanded(parent.expanded, child.expanded, budget);
        parent.bytes = addExpanded(parent.bytes, child.bytes, byteBudget);
        return parent.expanded <= budget && parent.bytes <= byteBudget;
    };

    // Depth-first with an explicit stack; each object is measured once, so
    // the walk costs one step per reference however the objects are shared.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.container.refCount) {
            // Every child measured: this container is one level above its deepest child.
            const Measure measure{frame.measure.height + 1, addExpanded<uint32_t>(frame.measure.expanded, 1, budget),
                                  frame.measure.bytes};
            const auto index = static_cast<std::size_t>(frame.object);
            visit[index] = Visit::done;
            measured[index] = measure;
            stack.pop_back();
            if (stack.empty()) return measure.expanded <= maxExpandedValuesOf(references);  // never above maxValues
            if (!add(stack.back().measure, measure)) return false;
            continue;
        }
        const auto child = walk.reference(frame.container, frame.next++);
        if (!child) return false;
        const auto index = static_cast<std::size_t>(*child);
        const auto depth = static_cast<int32_t>(stack.size());  // containers on the path down to `frame`
        if (visit[index] == Visit::open) return false;          // a container that holds itself
        if (visit[index] == Visit::unseen) {
            const auto object = walk.children(*child);
            if (!object) return false;
            references += object->refCount;
            if (object->isContainer && object->refCount > 0) {
                if (depth + 1 > limit) return false;
                visit[index] = Visit::open;
                stack.push_back({*child, *object, 0, {}});
                continue;
            }
            // A scalar, or an empty container (still a level of its own).
            visit[index] = Visit::done;
            measured[index] = {object->isContainer ? 1 : 0, 1, std::min(object->textBytes, byteBudget + 1)};
        }
        // Measured now or before: a shared object counts again for every reference.
        const Measure& measure = measured[index];
        if (depth + measure.height > limit) return false;
        if (!add(frame.measure, measure)) return false;
    }
    return true;
}

uint64_t maxExpandedValuesOf(uint64_t references) {
    const uint64_t perReference = references >= maxValues ? maxValues : expandedValuesPerReference * (references + 1);
    return std::min(maxValues, std::max(freeExpandedValues, perReference));
}

uint64_t maxExpandedBytesOf(std::size_t fileBytes) {
    return std::max(freeExpandedBytes, expandedBytesPerByte * static_cast<uint64_t>(fileBytes));
}

bool nestingWithin(std::string_view bytes, int limit) {
    if (bytes.starts_with(binarySignature)) return binaryNestingWithin(bytes, limit);
    return xmlNestingWithin(bytes, limit);
}

}  // namespace quarn::plist
