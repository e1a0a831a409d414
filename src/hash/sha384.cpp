/*
 * Computes SHA-384 with the 80-round compression on 64-bit words, both for streamed input and for
 * a loop that rehashes a 48-byte value with a pass number. Streaming keeps all eight chaining
 * words in the context and cuts the result to six only at the end. The portable loop calls the
 * same rounds directly on a message assembled from words, unless the AVX2 version is active and
 * takes over the whole job. In both portable paths the rounds consume the message window, so it is
 * refilled before each block.
 */
#include "hash/sha384.h"

#include <bit>
#include <utility>

#include "hash/block_hash.h"
#include "hash/compress.h"
#include "hash/cpu_features.h"
#include "hash/sha512_constants.h"

namespace veilscript {
namespace hash_detail {
namespace {

// The AVX2 chain loop keeps its own copy of this table; a change to one must be made to the other.
constexpr std::uint64_t kSha384Initial[8] = {0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17,
                                             0x152FECD8F70E5939, 0x67332667FFC00B31, 0x8EB44A8768581511,
                                             0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4};

// Round t of 80, with the rotating roles of the working words as in SHA-256.
template <int t>
[[gnu::always_inline]] inline void Sha512Round(std::uint64_t (&v)[8], std::uint64_t (&w)[16]) {
    // In round 9, for example, t % 8 is 1, so a is v[7], the slot that round 8 wrote as h.
    const std::uint64_t a = v[(8 - t % 8) % 8];
    const std::uint64_t b = v[(9 - t % 8) % 8];
    const std::uint64_t c = v[(10 - t % 8) % 8];
    std::uint64_t& d = v[(11 - t % 8) % 8];
    const std::uint64_t e = v[(12 - t % 8) % 8];
    const std::uint64_t f = v[(13 - t % 8) % 8];
    const std::uint64_t g = v[(14 - t % 8) % 8];
    std::uint64_t& h = v[(15 - t % 8) % 8];

    // Sixteen slots suffice because no term reaches back further than t-16. Round 20 finds word 4
    // in slot 4 and adds mixed word 5, word 13 and mixed word 18.
    if constexpr (t >= 16) {
        const std::uint64_t w15 = w[(t - 15) & 15];
        const std::uint64_t w2 = w[(t - 2) & 15];
        const std::uint64_t sigma0 = std::rotr(w15, 1) ^ std::rotr(w15, 8) ^ (w15 >> 7);
        const std::uint64_t sigma1 = std::rotr(w2, 19) ^ std::rotr(w2, 61) ^ (w2 >> 6);
        w[t & 15] += sigma0 + w[(t - 7) & 15] + sigma1;
    }
    const std::uint64_t bigSigma1 = std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
    const std::uint64_t choose = g ^ (e & (f ^ g));
    const std::uint64_t t1 = h + bigSigma1 + choose + kSha512RoundConstants[t] + w[t & 15];
    const std::uint64_t bigSigma0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
    // A bit is one if a and b both have it, or if c has it along with at least one of them.
    const std::uint64_t majority = (a & b) | (c & (a | b));
    // This slot becomes e of the next round and h becomes its a; h may be overwritten only now
    // that t1 has used its old value.
    d += t1;
    h = t1 + bigSigma0 + majority;
}

template <int... t>
[[gnu::always_inline]] inline void Sha512Rounds(std::uint64_t (&v)[8], std::uint64_t (&w)[16],
                                                std::integer_sequence<int, t...>) {
    (Sha512Round<t>(v, w), ...);
}

}  // namespace

// The state must have eight words even though a SHA-384 digest shows six, since every block
// updates them all. A count of zero leaves it untouched.
void Sha512CompressPortable(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count) {
    std::uint64_t w[16];
    for (; count != 0; --count, blocks += 128) {
        for (int i = 0; i < 16; ++i) {
            w[i] = LoadBigEndian64(blocks + 8 * i);
        }
        std::uint64_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = state[i];
        }
        // After 80 rounds, ten full turns of the roles, v[i] again lines up with state[i].
        Sha512Rounds(v, w, std::make_integer_sequence<int, 80>{});
        for (int i = 0; i < 8; ++i) {
            state[i] += v[i];
        }
    }
    SecureZero(w, sizeof w);
}

}  // namespace hash_detail

void Sha384Init(Sha384Context& context) {
    context.lengthHigh = 0;
    context.lengthLow = 0;
    context.fillIndex = 0;
    std::memcpy(context.h, hash_detail::kSha384Initial, sizeof context.h);
    // Not a wipe, but memset would start a string instruction for these few stores.
    SecureZeroSmall(context.buffer);
}

void Sha384Update(Sha384Context& context, const std::uint8_t* data, std::uint32_t count) {
    hash_detail::UpdateBlocks(context, data, count, hash_detail::ActiveSha512Compress());
}

void Sha384Final(Sha384Context& context, std::uint8_t* digest) {
    // The digest is the first six of the eight chaining words.
    hash_detail::FinalBlocks<6>(context, digest, hash_detail::ActiveSha512Compress());
}

// Works in place: value is both the 48-byte input and the output, and the portable path writes it
// only after the last pass.
void Sha384ChainPasses(std::uint8_t* value, std::uint32_t passes) {
#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
    if (Sha384VectorCodeActive()) {
        hash_detail::Sha384ChainPassesAvx2(value, passes);
        return;
    }
#endif
    // The loop is one long dependent chain, so the message is built in registers from the last
    // digest: no bytes to store, reload and swap, and no state to copy in from memory.
    std::uint64_t digest[6];
    for (int i = 0; i < 6; ++i) {
        digest[i] = hash_detail::LoadBigEndian64(value + 8 * i);
    }
    // 52 bytes, or 416 bits: the digest plus the four bytes of the pass number.
    constexpr std::uint64_t kMessageBits = (kSha384DigestSize + 4) * 8;
    std::uint64_t w[16];
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        // The pass number's bytes, least significant first, then the padding's 0x80.
        const std::uint64_t passWord = (std::uint64_t{__builtin_bswap32(pass)} << 32) | 0x80000000u;
        for (int i = 0; i < 6; ++i) {
            w[i] = digest[i];
        }
        // Pass 1 gives 0x0100000080000000: bytes 01 00 00 00, then the marker 80 and three zeros.
        // The widening before the shift keeps the pass number in the upper half.
        w[6] = passWord;
        for (int i = 7; i < 15; ++i) {
            w[i] = 0;
        }
        w[15] = kMessageBits;
        std::uint64_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = hash_detail::kSha384Initial[i];
        }
        hash_detail::Sha512Rounds(v, w, std::make_integer_sequence<int, 80>{});
        // The last two sums are left out because the next pass restarts from the initial values
        // and takes only these six words as message.
        for (int i = 0; i < 6; ++i) {
            digest[i] = v[i] + hash_detail::kSha384Initial[i];
        }
    }
    for (int i = 0; i < 6; ++i) {
        hash_detail::StoreBigEndian64(value + 8 * i, digest[i]);
    }
    // The window and the digest copy derive from the secret value, so both are cleared before
    // returning.
    SecureZeroSmall(w);
    SecureZeroSmall(digest);
}

}  // namespace veilscript
