/*
 * Computes a SHA-256 digest in a single call. hexDigest feeds each whole 64-byte block of the
 * input to compress, then builds the padded tail in a local buffer and compresses it too, and
 * finally prints the eight state words as hexadecimal. compress expands a block into a 64-word
 * message schedule and runs 64 rounds on a working copy of the state before adding that copy back.
 * No state outlives a call, so separate calls share only the constant tables.
 */
#include "platform/Sha256.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarn::sha256 {
namespace {

using State = std::array<uint32_t, 8>;

constexpr State initialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::size_t blockBytes = 64;

// Callers pass only counts from 2 to 25; a count of 0 would shift by 32, which is undefined for a
// 32-bit value.
uint32_t rotateRight(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

// Folds one 64-byte block into `state`.
void compress(State& state, const unsigned char* block) {
    std::array<uint32_t, 64> schedule{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Each four bytes form one word, first byte highest (big-endian).
        schedule[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
                      static_cast<uint32_t>(block[4 * i + 2]) << 8 | static_cast<uint32_t>(block[4 * i + 3]);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const uint32_t s0 = rotateRight(schedule[i - 15], 7) ^ rotateRight(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const uint32_t s1 = rotateRight(schedule[i - 2], 17) ^ rotateRight(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        // Unsigned addition wraps modulo 2^32, which the schedule relies on.
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    State work = state;
    for (std::size_t i = 0; i < 64; ++i) {
        // The binding copies all eight words before work is reassigned, so the new values are
        // built from the old ones only.
        const auto [a, b, c, d, e, f, g, h] = work;
        const uint32_t sum1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t first = h + sum1 + choice + roundConstants[i] + schedule[i];
        const uint32_t sum0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        // Every word moves down one place; only the first and fifth take new values.
        work = {first + sum0 + majority, a, b, c, d + first, e, f, g};
    }
    // The working copy is added back into the running state, again modulo 2^32.
    for (std::size_t i = 0; i < state.size(); ++i) state[i] += work[i];
}

}  // namespace

std::string hexDigest(std::string_view bytes) {
    State state = initialState;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // For 100 bytes, whole is 64 and one block is compressed here.
    const std::size_t whole = bytes.size() - bytes.size() % blockBytes;
    for (std::size_t at = 0; at < whole; at += blockBytes) compress(state, data + at);

    // The rest, a 1 bit, zeros, and the length in bits as a big-endian
    // 64-bit number, in one or two blocks.
    std::array<unsigned char, 2 * blockBytes> tail{};
    const std::size_t rest = bytes.size() - whole;
    for (std::size_t i = 0; i < rest; ++i) tail[i] = data[whole + i];
    // rest is below 64, so this index is always inside tail; the zero-initialised array supplies
    // the padding zeros.
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length fit after rest bytes only when rest is at most 55. For
    // example, rest 36 needs one block, while rest 56 needs two (128 bytes).
    const std::size_t tailBytes = rest + 1 + 8 <= blockBytes ? blockBytes : 2 * blockBytes;
    const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
    // The lowest byte of the bit count goes last, making the length big-endian.
    for (std::size_t i = 0; i < 8; ++i) tail[tailBytes - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    for (std::size_t at = 0; at < tailBytes; at += blockBytes) compress(state, tail.data() + at);

    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const uint32_t word : state) {
        // Each word yields eight digits, highest nibble first.
        for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 0xF];
    }
    return hex;
}

}  // namespace quarn::sha256
