// SHA-256 compression on the x86 SHA extensions. Built for any x86-64: only these functions are
// compiled for the extra instruction sets, and they run only when the processor reports them.
#include <immintrin.h>

#include <utility>

#include "hash/compress.h"
#include "hash/sha256_constants.h"

#define VEILSCRIPT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace veilscript::hash_detail {
namespace {

// Byte-swaps each 32-bit word: message word i stays in lane i.
VEILSCRIPT_SHA_TARGET inline __m128i LoadMessage(const std::uint8_t* p) {
    const __m128i swapWords = _mm_set_epi64x(0x0C0D0E0F08090A0B, 0x0405060700010203);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swapWords);
}

// Rounds 4g to 4g+3, two per instruction. abef and cdgh are the working words in the order the
// instruction wants; msg holds message vector g in slot g mod 4, each from group 4 on made from
// the four before it.
template <int g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Sha256Group(__m128i& abef, __m128i& cdgh,
                                                                     __m128i (&msg)[4],
                                                                     const std::uint8_t* block) {
    if constexpr (g < 4) {
        msg[g] = LoadMessage(block + 16 * g);
    } else {
        __m128i mixed = _mm_sha256msg1_epu32(msg[g % 4], msg[(g - 3) % 4]);
        mixed = _mm_add_epi32(mixed, _mm_alignr_epi8(msg[(g - 1) % 4], msg[(g - 2) % 4], 4));
        msg[g % 4] = _mm_sha256msg2_epu32(mixed, msg[(g - 1) % 4]);
    }
    __m128i wk = _mm_add_epi32(
        msg[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * g)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    wk = _mm_shuffle_epi32(wk, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

template <int... g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Sha256Groups(__m128i& abef, __m128i& cdgh,
                                                                      __m128i (&msg)[4],
                                                                      const std::uint8_t* block,
                                                                      std::integer_sequence<int, g...>) {
    (Sha256Group<g>(abef, cdgh, msg, block), ...);
}

// Rounds 4g to 4g+3 of a block whose message vectors are already in msg (groups 0-3).
template <int... g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Sha256GroupsFromVectors(
    __m128i& abef, __m128i& cdgh, __m128i (&msg)[4], std::integer_sequence<int, g...>) {
    (Sha256Group<g + 4>(abef, cdgh, msg, nullptr), ...);
}

template <int g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Sha256RoundsOfVector(__m128i& abef, __m128i& cdgh,
                                                                              __m128i message) {
    __m128i wk = _mm_add_epi32(
        message, _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * g)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    wk = _mm_shuffle_epi32(wk, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

}  // namespace

// Each pass of the 32-byte derivation's closing loop hashes one block: the previous digest as
// message words 0-7, the pass number as word 8, the padding marker, zeros and the bit length.
// The pass is one long dependent chain, so the digest goes from the chaining values straight
// into the next message vectors, in registers.
VEILSCRIPT_SHA_TARGET void Sha256ChainPassesShaExtensions(std::uint8_t* value, std::uint32_t passes) {
    constexpr int kMessageBits = (32 + 4) * 8;
    const __m128i swapWords = _mm_set_epi64x(0x0C0D0E0F08090A0B, 0x0405060700010203);
    __m128i dcba = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value)), swapWords);
    __m128i hgfe = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value + 16)), swapWords);
    // The initial values in the instruction's order.
    const __m128i abefStart =
        _mm_set_epi32(0x6A09E667, static_cast<int>(0xBB67AE85u), 0x510E527F, static_cast<int>(0x9B05688Cu));
    const __m128i cdghStart =
        _mm_set_epi32(0x3C6EF372, static_cast<int>(0xA54FF53Au), 0x1F83D9AB, 0x5BE0CD19);
    const __m128i lastVector = _mm_set_epi32(kMessageBits, 0, 0, 0);
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        __m128i msg[4] = {
            dcba, hgfe,
            _mm_set_epi32(0, 0, static_cast<int>(0x80000000u), static_cast<int>(__builtin_bswap32(pass))),
            lastVector};
        __m128i abef = abefStart;
        __m128i cdgh = cdghStart;
        Sha256RoundsOfVector<0>(abef, cdgh, msg[0]);
        Sha256RoundsOfVector<1>(abef, cdgh, msg[1]);
        Sha256RoundsOfVector<2>(abef, cdgh, msg[2]);
        Sha256RoundsOfVector<3>(abef, cdgh, msg[3]);
        Sha256GroupsFromVectors(abef, cdgh, msg, std::make_integer_sequence<int, 12>{});
        abef = _mm_add_epi32(abef, abefStart);
        cdgh = _mm_add_epi32(cdgh, cdghStart);
        const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
        dcba = _mm_blend_epi16(feba, dchg, 0xF0);
        hgfe = _mm_alignr_epi8(dchg, feba, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value), _mm_shuffle_epi8(dcba, swapWords));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value + 16), _mm_shuffle_epi8(hgfe, swapWords));
}

VEILSCRIPT_SHA_TARGET void Sha256CompressShaExtensions(std::uint32_t* state, const std::uint8_t* blocks,
                                                       std::size_t count) {
    // Vectors are named by their words from the top lane down.
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    const __m128i efgh =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count != 0; --count, blocks += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i msg[4];
        Sha256Groups(abef, cdgh, msg, blocks, std::make_integer_sequence<int, 16>{});
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace veilscript::hash_detail
