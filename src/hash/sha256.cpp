/*
 * Computes SHA-256 in two ways: as a streaming hash over a context, and as a loop that rehashes a
 * 32-byte value together with a pass number. Both portable paths run the same 64 unrolled rounds
 * over eight working words and a sixteen-word message window that the rounds overwrite. The
 * streaming calls pick a compression function and hand it to the shared block helpers, while the
 * loop bypasses them and writes its padded block directly as words. A context needs Sha256Init
 * before its first update, because that sets the chaining words.
 */
#include "hash/sha256.h"

#include <bit>
#include <utility>

#include "hash/block_hash.h"
#include "hash/compress.h"
#include "hash/cpu_features.h"
#include "hash/sha256_constants.h"

namespace veilscript {
namespace hash_detail {
namespace {

// The SHA-extension chain loop spells out the same values in its own word order; the two must
// agree, or results would depend on the processor.
constexpr std::uint32_t kSha256Initial[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                             0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// Round t of 64; as in SHA-1, the eight working words rotate their roles (word a of round t sits
// at index -t mod 8) so that every index is a constant.
template <int t>
[[gnu::always_inline]] inline void Sha256Round(std::uint32_t (&v)[8], std::uint32_t (&w)[16]) {
    // No word is ever moved: round 0 writes v[3] and v[7], and round 1 reads those same slots as e
    // and a.
    const std::uint32_t a = v[(8 - t % 8) % 8];
    const std::uint32_t b = v[(9 - t % 8) % 8];
    const std::uint32_t c = v[(10 - t % 8) % 8];
    std::uint32_t& d = v[(11 - t % 8) % 8];
    const std::uint32_t e = v[(12 - t % 8) % 8];
    const std::uint32_t f = v[(13 - t % 8) % 8];
    const std::uint32_t g = v[(14 - t % 8) % 8];
    std::uint32_t& h = v[(15 - t % 8) % 8];

    // The slot still holds word t-16, so += supplies that term. Round 16 adds to word 0 the mixed
    // word 1, word 9 and mixed word 14.
    if constexpr (t >= 16) {
        const std::uint32_t w15 = w[(t - 15) & 15];
        const std::uint32_t w2 = w[(t - 2) & 15];
        const std::uint32_t sigma0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
        const std::uint32_t sigma1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
        w[t & 15] += sigma0 + w[(t - 7) & 15] + sigma1;
    }
    const std::uint32_t bigSigma1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    // Takes the bit of f where e is one and of g where e is zero.
    const std::uint32_t choose = g ^ (e & (f ^ g));
    const std::uint32_t t1 = h + bigSigma1 + choose + kSha256RoundConstants[t] + w[t & 15];
    const std::uint32_t bigSigma0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) | (c & (a | b));
    d += t1;
    h = t1 + bigSigma0 + majority;
}

// The comma fold runs the rounds strictly left to right, which they need since each reads what the
// last one wrote.
template <int... t>
[[gnu::always_inline]] inline void Sha256Rounds(std::uint32_t (&v)[8], std::uint32_t (&w)[16],
                                                std::integer_sequence<int, t...>) {
    (Sha256Round<t>(v, w), ...);
}

}  // namespace

void Sha256CompressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    std::uint32_t w[16];
    for (; count != 0; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i) {
            w[i] = LoadBigEndian32(blocks + 4 * i);
        }
        std::uint32_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = state[i];
        }
        // 64 is a multiple of 8, so the roles are back at their starting slots and the sums below
        // pair index with index.
        Sha256Rounds(v, w, std::make_integer_sequence<int, 64>{});
        for (int i = 0; i < 8; ++i) {
            state[i] += v[i];
        }
    }
    // The window ends up holding words 48 to 63, from which the whole last block can be worked
    // back.
    SecureZero(w, sizeof w);
}

}  // namespace hash_detail

void Sha256Init(Sha256Context& context) {
    context.lengthHigh = 0;
    context.lengthLow = 0;
    context.fillIndex = 0;
    std::memcpy(context.h, hash_detail::kSha256Initial, sizeof context.h);
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void Sha256Update(Sha256Context& context, const std::uint8_t* data, std::uint32_t count) {
    hash_detail::UpdateBlocks(context, data, count, hash_detail::ActiveSha256Compress());
}

void Sha256Final(Sha256Context& context, std::uint8_t* digest) {
    hash_detail::FinalBlocks<8>(context, digest, hash_detail::ActiveSha256Compress());
}

// With passes at zero, value is only decoded and encoded again, so it stays unchanged.
void Sha256ChainPasses(std::uint8_t* value, std::uint32_t passes) {
#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
    if (ShaExtensionsActive()) {
        hash_detail::Sha256ChainPassesShaExtensions(value, passes);
        return;
    }
#endif
    // As for SHA-384: the chain is serial, so each pass's message is built in registers from the
    // last digest instead of going through the padded block's bytes.
    std::uint32_t digest[8];
    for (int i = 0; i < 8; ++i) {
        digest[i] = hash_detail::LoadBigEndian32(value + 4 * i);
    }
    constexpr std::uint32_t kMessageBits = (kSha256DigestSize + 4) * 8;
    std::uint32_t w[16];
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        // All sixteen words are set anew in each pass, because the rounds have replaced them with
        // later schedule words.
        for (int i = 0; i < 8; ++i) {
            w[i] = digest[i];
        }
        // The pass number's bytes, least significant first, then the padding's 0x80.
        w[8] = __builtin_bswap32(pass);
        w[9] = 0x80000000u;
        for (int i = 10; i < 15; ++i) {
            w[i] = 0;
        }
        // 36 bytes make 288 bits, which fit in the low length word; word 14, the high one, stays
        // zero.
        w[15] = kMessageBits;
        std::uint32_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = hash_detail::kSha256Initial[i];
        }
        hash_detail::Sha256Rounds(v, w, std::make_integer_sequence<int, 64>{});
        // Each pass is a separate one-block hash, so the initial values are added here, not the
        // previous digest.
        for (int i = 0; i < 8; ++i) {
            digest[i] = v[i] + hash_detail::kSha256Initial[i];
        }
    }
    for (int i = 0; i < 8; ++i) {
        hash_detail::StoreBigEndian32(value + 4 * i, digest[i]);
    }
    SecureZeroSmall(w);
    SecureZeroSmall(digest);
}

}  // namespace veilscript
