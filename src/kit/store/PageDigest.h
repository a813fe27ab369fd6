// A 64-bit digest of a page of the history database, as the collector's
// overwrite check compares pages by: xxHash's XXH3, several gigabytes a
// second. Digests live in memory only, never in a file.
#pragma once

#include <xxhash.h>

#include <cstddef>
#include <cstdint>

namespace quarn {

inline uint64_t pageDigest(const char* data, std::size_t length) { return XXH3_64bits(data, length); }

}  // namespace quarn
