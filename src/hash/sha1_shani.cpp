// SHA-1 compression on the x86 SHA extensions. Built for any x86-64: only these functions are
// compiled for the extra instruction sets, and they run only when the processor reports them.
#include <immintrin.h>

#include <utility>

#include "hash/compress.h"

#define VEILSCRIPT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace veilscript::hash_detail {
namespace {

// Reverses all 16 bytes, so that the first big-endian message word lands in the top lane, where
// the round instructions expect word 0.
VEILSCRIPT_SHA_TARGET inline __m128i LoadMessage(const std::uint8_t* p) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// Rounds 4g to 4g+3. msg holds the last four message vectors, vector g in slot g mod 4; from
// group 4 on each new one is made from the four before it. previous is the working ABCD of the
// group before, from which the instruction derives this group's E.
template <int g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Sha1Group(__m128i& abcd, __m128i& previous,
                                                                   __m128i (&msg)[4], __m128i initialE,
                                                                   const std::uint8_t* block) {
    if constexpr (g < 4) {
        msg[g] = LoadMessage(block + 16 * g);
    } else {
        __m128i mixed = _mm_sha1msg1_epu32(msg[g % 4], msg[(g - 3) % 4]);
        mixed = _mm_xor_si128(mixed, msg[(g - 2) % 4]);
        msg[g % 4] = _mm_sha1msg2_epu32(mixed, msg[(g - 1) % 4]);
    }
    __m128i withE;
    if constexpr (g == 0) {
        withE = _mm_add_epi32(initialE, msg[0]);
    } else {
        withE = _mm_sha1nexte_epu32(previous, msg[g % 4]);
    }
    previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, withE, g / 5);
}

template <int... g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Sha1Groups(__m128i& abcd, __m128i& previous,
                                                                    __m128i (&msg)[4], __m128i initialE,
                                                                    const std::uint8_t* block,
                                                                    std::integer_sequence<int, g...>) {
    (Sha1Group<g>(abcd, previous, msg, initialE, block), ...);
}

}  // namespace

VEILSCRIPT_SHA_TARGET void Sha1CompressShaExtensions(std::uint32_t* state, const std::uint8_t* blocks,
                                                     std::size_t count) {
    // A in the top lane, D in the bottom one; E alone in the top lane of its own vector.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; count != 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        __m128i previous = abcd;
        __m128i msg[4];
        Sha1Groups(abcd, previous, msg, e, blocks, std::make_integer_sequence<int, 20>{});
        e = _mm_sha1nexte_epu32(previous, e);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace veilscript::hash_detail
