#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "kit/support/SpareRoom.h"

namespace quarn {
namespace {

// A container that grew for `largest` elements and holds `now` of them:
// the room of a burst goes, the room of an ordinary pass stays to be reused.
TEST(SpareRoomTest, OnlyTheRoomOfABurstIsGivenBack) {
    struct Case {
        std::size_t largest;
        std::size_t now;
        bool shrunk;
    };
    const Case cases[] = {
        {7'000, 200, true},   // a burst that passed
        {7'000, 3'000, false},  // still a quarter of it or more
        {1'000, 0, true},
        {120, 0, false},        // too little to be worth it
        {500, 400, false},      // an ordinary pass
    };
    for (const Case c : cases) {
        std::vector<int> vector(c.largest);
        vector.resize(c.now);
        EXPECT_EQ(spare_room::shrinkVector(vector), c.shrunk) << c.largest << " -> " << c.now;
        EXPECT_EQ(vector.size(), c.now);
        if (c.shrunk) {
            EXPECT_LT(vector.capacity(), c.now + spare_room::slack);
        }

        std::unordered_map<int, int> map;
        for (int key = 0; key < static_cast<int>(c.largest); ++key) map[key] = key;
        std::erase_if(map, [&](const auto& item) { return item.first >= static_cast<int>(c.now); });
        const std::size_t before = map.bucket_count();
        EXPECT_EQ(spare_room::shrinkBuckets(map), c.shrunk) << c.largest << " -> " << c.now;
        EXPECT_EQ(map.size(), c.now);
        if (c.shrunk) {
            EXPECT_LT(map.bucket_count(), before / 4);
        }
        for (int key = 0; key < static_cast<int>(c.now); ++key) EXPECT_EQ(map.at(key), key);
    }
}

}  // namespace
}  // namespace quarn
