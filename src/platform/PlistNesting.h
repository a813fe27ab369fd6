// How deeply the containers of a property list are nested, measured on the
// raw bytes before any parser sees them. libplist builds its tree
// recursively, so a hostile file of a few hundred kilobytes nested tens of
// thousands of levels deep would exhaust the stack or burn seconds of CPU;
// these checks walk the bytes with explicit counters and stacks instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarn::plist {

// The deepest nesting of arrays and dictionaries accepted: the outermost
// container counts as level 1. Info.plists and launchd lists nest fewer than
// ten levels; 64 leaves plenty of room while keeping the parser's recursion
// a few kilobytes of stack even on a small secondary thread.
inline constexpr int maxNesting = 64;

// The most values a binary list may expand to when objects it shares are
// counted once per reference: a list of a few kilobytes whose arrays each
// name the same child twice would otherwise unfold into billions of nodes.
// libplist copies a shared object for every reference, so the expanded
// count is what a read costs; a list expands to at most
// expandedValuesPerByte values per byte of the file and never more than
// maxExpandedValues. A list that shares no containers expands to at most one
// value per reference, and a reference takes at least a byte, so real lists
// stay far below the bound, while a 170-byte list of shared references can
// no longer cost hundreds of megabytes and milliseconds by the hundred.
inline constexpr uint64_t maxExpandedValues = 1ull << 20;
inline constexpr uint64_t expandedValuesPerByte = 16;
// The bound for a file of `fileBytes` bytes.
uint64_t maxExpandedValuesOf(std::size_t fileBytes);

// True when XML property-list text nests at most `limit` arrays and
// dictionaries, and at most `limit` + 2 elements of any kind (the `plist`
// element and a value inside the innermost container). Comments, CDATA
// sections, the XML declaration, the document type and self-closing tags
// such as <true/> open nothing. False also for text that ends inside a tag
// or closes an element it did not open, and for whatever readers could end
// at different places, which might hide nesting from this walk: another
// processing instruction, a document type with an internal subset, another
// declaration, or a tag whose end depends on how quotes are read.
bool xmlNestingWithin(std::string_view text, int limit = maxNesting);

// True when a binary property list ("bplist00") is well-formed enough to
// walk and nests at most `limit` containers: the trailer, the offset table
// and every reference stay within the file, no container contains itself,
// and the objects expand to at most maxExpandedValuesOf(its size) values.
bool binaryNestingWithin(std::string_view bytes, int limit = maxNesting);

// Either check, chosen by the "bplist00" signature.
bool nestingWithin(std::string_view bytes, int limit = maxNesting);

}  // namespace quarn::plist
