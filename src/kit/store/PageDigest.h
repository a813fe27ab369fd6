// A 64-bit digest of a page of the history database, as the collector's
// overwrite check compares pages by: four lanes of multiply-rotate rounds
// over 8-byte words, which the processor runs side by side (several
// gigabytes a second).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn {

inline uint64_t pageDigest(const char* data, std::size_t length) {
    constexpr uint64_t prime1 = 0x9E3779B185EBCA87ULL;
    constexpr uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr uint64_t prime3 = 0x165667B19E3779F9ULL;
    constexpr uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
    const auto round = [](uint64_t lane, uint64_t input) { return std::rotl(lane + input * prime2, 31) * prime1; };
    uint64_t lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
    std::size_t at = 0;
    for (; at + 32 <= length; at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            uint64_t word = 0;
            std::memcpy(&word, data + at + 8 * lane, sizeof word);
            lanes[lane] = round(lanes[lane], word);
        }
    }
    for (; at < length; ++at) lanes[0] = round(lanes[0], static_cast<unsigned char>(data[at]));
    uint64_t h = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
    for (const uint64_t lane : lanes) h = (h ^ round(0, lane)) * prime1 + prime4;
    h += length;
    h = (h ^ (h >> 33)) * prime2;
    h = (h ^ (h >> 29)) * prime3;
    return h ^ (h >> 32);
}

}  // namespace quarn
