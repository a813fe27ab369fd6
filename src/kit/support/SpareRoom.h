// Containers that grew for a burst of processes give their room back once
// it has passed. A container reused from pass to pass keeps the room of its
// largest pass (a vector its capacity, a hash map its buckets, whatever its
// size is now), so a burst of thousands of processes would leave the
// program that much larger for good. These shrink a container to fit when
// it holds more than four times the room it uses, and more than a little,
// so the room of ordinary passes is kept and reused.
#pragma once

#include <cstddef>

namespace quarn::spare_room {

// Room, in elements or buckets, that is never worth giving back.
inline constexpr std::size_t slack = 256;

inline bool isSpare(std::size_t room, std::size_t used) { return room > 4 * used + slack; }

// Shrinks a vector whose capacity is far above its size; true when it did.
template <typename Vector>
bool shrinkVector(Vector& vector) {
    if (!isSpare(vector.capacity(), vector.size())) return false;
    vector.shrink_to_fit();
    return true;
}

// Shrinks the bucket array of a hash map (or set) far larger than its
// entries need; true when it did.
template <typename Map>
bool shrinkBuckets(Map& map) {
    if (!isSpare(map.bucket_count(), map.size())) return false;
    map.rehash(0);
    return true;
}

}  // namespace quarn::spare_room
