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

// The most values a list may hold, counted as the parser builds them
// (dictionary keys included, and a binary list's shared objects once for
// every reference, since libplist copies a shared object for each): real
// Info.plists and launchd lists hold hundreds, the largest a few thousand.
// A list of this many values takes milliseconds and some ten megabytes to
// build, whatever its encoding; an XML list of 4 MiB of tiny values would
// otherwise hold some 600,000.
inline constexpr uint64_t maxValues = 65536;

// A binary list may share objects, and then expands to more values than it
// holds references. One whose containers are not shared expands to exactly
// one value per reference plus its top object, so a list may expand to
// expandedValuesPerReference values per reference it holds (each of its
// containers counted once), and always to freeExpandedValues: a list that
// unfolds into far more values than its bytes could hold as distinct
// objects (levels of arrays naming the next level again and again) is
// refused, however the file is padded.
inline constexpr uint64_t freeExpandedValues = 4096;
inline constexpr uint64_t expandedValuesPerReference = 2;
// The bound for a list holding `references` references.
uint64_t maxExpandedValuesOf(uint64_t references);

// The same for the bytes of its texts and data: a shared text is copied for
// every reference too. A list may expand to expandedBytesPerByte bytes of
// text per byte of the file, and always to freeExpandedBytes.
inline constexpr uint64_t freeExpandedBytes = 1ull << 20;
inline constexpr uint64_t expandedBytesPerByte = 2;
// The bound for a file of `fileBytes` bytes.
uint64_t maxExpandedBytesOf(std::size_t fileBytes);

// True when XML property-list text nests at most `limit` arrays and
// dictionaries, and at most `limit` + 2 elements of any kind (the `plist`
// element and a value inside the innermost container), and holds at most
// maxValues elements besides the `plist` element. Comments, CDATA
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
// the object table holds at most maxValues objects, and the objects expand
// to at most maxValues values, to at most maxExpandedValuesOf(its
// references) values and to at most maxExpandedBytesOf(its size) bytes of
// texts and data.
bool binaryNestingWithin(std::string_view bytes, int limit = maxNesting);

// Either check, chosen by the "bplist00" signature.
bool nestingWithin(std::string_view bytes, int limit = maxNesting);

}  // namespace quarn::plist
