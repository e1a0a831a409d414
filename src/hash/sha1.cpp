/*
 * Provides the portable SHA-1 block compression and the public SHA-1 calls. Sha1Update and
 * Sha1Final fetch the active compression on each call and pass it to the shared UpdateBlocks and
 * FinalBlocks templates. The path may therefore change between two calls on one context, as every
 * compression works on the same five state words. Sha1CompressBlocks goes straight to the active
 * compression, for callers with whole blocks.
 */
#include "hash/sha1.h"

#include <bit>
#include <utility>

#include "hash/block_hash.h"
#include "hash/compress.h"
#include "hash/load_order.h"
#include "hash/sha1_compress.h"

namespace veilscript {
namespace hash_detail {
namespace {

constexpr std::uint32_t kSha1Initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// Round t of 80. The five working words rotate their roles each round instead of being moved:
// word a of round t sits at index (-t mod 5), so with t a constant every index is fixed and the
// compiler keeps the five words in registers.
template <int t>
[[gnu::always_inline]] inline void Sha1Round(std::uint32_t (&v)[5], std::uint32_t (&w)[16],
                                             const std::uint8_t* block) {
    // In round 1, a is index 4, the word round 0 wrote as e, and b is index 0.
    const std::uint32_t a = v[(5 - t % 5) % 5];
    std::uint32_t& b = v[(6 - t % 5) % 5];
    const std::uint32_t c = v[(7 - t % 5) % 5];
    const std::uint32_t d = v[(8 - t % 5) % 5];
    std::uint32_t& e = v[(9 - t % 5) % 5];

    if constexpr (t < 16) {
        w[t] = LoadBigEndian32(AddressAfter(block + 4 * t, d));
    } else {
        // Sixteen slots are enough because slot t & 15 still holds word t-16 until this line
        // replaces it. Round 16 mixes slots 13, 8, 2 and 0.
        w[t & 15] = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    }
    std::uint32_t f;
    std::uint32_t k;
    if constexpr (t < 20) {
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
    } else if constexpr (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    } else if constexpr (t < 60) {
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    // The sum written into e is the next round's a, and the rotated b is its c.
    e += std::rotl(a, 5) + f + k + w[t & 15];
    b = std::rotl(b, 30);
}

template <int... t>
[[gnu::always_inline]] inline void Sha1Rounds(std::uint32_t (&v)[5], std::uint32_t (&w)[16],
                                              const std::uint8_t* block, std::integer_sequence<int, t...>) {
    (Sha1Round<t>(v, w, block), ...);
}

}  // namespace

void Sha1CompressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    std::uint32_t w[16];
    for (; count != 0; --count, blocks += 64) {
        std::uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
        Sha1Rounds(v, w, blocks, std::make_integer_sequence<int, 80>{});
        // The sums feed the next block's starting values, so blocks must run in order; a count of
        // zero leaves the state alone.
        for (int i = 0; i < 5; ++i) {
            state[i] += v[i];
        }
    }
    SecureZero(w, sizeof w);
}

}  // namespace hash_detail

void Sha1CompressBlocks(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) {
    hash_detail::ActiveSha1Compress()(state, blocks, count);
}

void Sha1Init(Sha1Context& context) {
    context.lengthHigh = 0;
    context.lengthLow = 0;
    context.fillIndex = 0;
    std::memcpy(context.h, hash_detail::kSha1Initial, sizeof context.h);
    // Establishes the rule that buffer bytes at or beyond fillIndex are zero.
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void Sha1Update(Sha1Context& context, const std::uint8_t* data, std::uint32_t count) {
    hash_detail::UpdateBlocks(context, data, count, hash_detail::ActiveSha1Compress());
}

void Sha1Final(Sha1Context& context, std::uint8_t* digest) {
    hash_detail::FinalBlocks<5>(context, digest, hash_detail::ActiveSha1Compress());
}

}  // namespace veilscript
