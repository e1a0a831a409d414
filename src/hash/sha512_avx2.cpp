// The SHA-512 compression for processors with AVX2 and BMI2. The message schedule runs four
// words to a vector and lands, with the round constants already added, in a stack array; the
// rounds stay scalar (there is no 64-bit vector rotate before AVX-512) but use rorx and andn,
// which spare the register copies the plain rotates and the choose function need.
#include <immintrin.h>

#include <bit>
#include <utility>

#include "hash/compress.h"
#include "hash/sha512_constants.h"

#define VEILSCRIPT_AVX2_BMI2 __attribute__((target("avx2,bmi,bmi2")))

namespace veilscript::hash_detail {
namespace {

template <int n>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i RotateRight(__m256i x) {
    return _mm256_xor_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}

// Rotating by a whole byte is one shuffle instead of two shifts and an xor.
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i RotateRight8(__m256i x) {
    const __m256i order = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4,
                                           5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    return _mm256_shuffle_epi8(x, order);
}

[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i SmallSigma0(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(RotateRight<1>(x), RotateRight8(x)), _mm256_srli_epi64(x, 7));
}

[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i SmallSigma1(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(RotateRight<19>(x), RotateRight<61>(x)),
                            _mm256_srli_epi64(x, 6));
}

// Words 1..4 of the eight in (low, high).
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i ShiftInOneWord(__m256i low, __m256i high) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(low, high, 0x21), low, 8);
}

[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i LoadBigEndianWords(const std::uint8_t* p) {
    const __m256i order = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                           3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), order);
}

[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void StorePlusConstants(std::uint64_t* wk, int t,
                                                                           __m256i w) {
    const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSha512RoundConstants + t));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk + t), _mm256_add_epi64(w, k));
}

// Words t..t+3 from the sixteen before them, held as x0..x3 (oldest first). The last two of the
// four depend on the first two through sigma1, hence the two halves.
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline __m256i NextFourWords(__m256i x0, __m256i x1, __m256i x2,
                                                                         __m256i x3) {
    __m256i w =
        _mm256_add_epi64(_mm256_add_epi64(x0, SmallSigma0(ShiftInOneWord(x0, x1))), ShiftInOneWord(x2, x3));
    const __m256i lastTwo = _mm256_permute2x128_si256(x3, x3, 0x81);  // words t-2, t-1, then zero
    w = _mm256_add_epi64(w, SmallSigma1(lastTwo));
    const __m256i firstTwo = _mm256_permute2x128_si256(w, w, 0x08);  // zero, then words t, t+1
    return _mm256_add_epi64(w, SmallSigma1(firstTwo));
}

struct Working {
    std::uint64_t v[8];
    std::uint64_t bXorC;  // b ^ c of the coming round: a ^ b of the round before
};

template <int t>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void Round(Working& s, const std::uint64_t* wk) {
    const std::uint64_t a = s.v[(8 - t % 8) % 8];
    const std::uint64_t b = s.v[(9 - t % 8) % 8];
    std::uint64_t& d = s.v[(11 - t % 8) % 8];
    const std::uint64_t e = s.v[(12 - t % 8) % 8];
    const std::uint64_t f = s.v[(13 - t % 8) % 8];
    const std::uint64_t g = s.v[(14 - t % 8) % 8];
    std::uint64_t& h = s.v[(15 - t % 8) % 8];

    const std::uint64_t bigSigma1 = std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
    const std::uint64_t choose = (e & f) ^ (~e & g);
    // e is the long chain through the rounds: bigSigma1 takes three steps from it, choose two, so
    // choose is added first. The empty asm stops the compiler from reordering the sum.
    std::uint64_t withoutSigma = h + wk[t] + choose;
    __asm__("" : "+r"(withoutSigma));
    const std::uint64_t t1 = withoutSigma + bigSigma1;
    const std::uint64_t bigSigma0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
    const std::uint64_t aXorB = a ^ b;
    const std::uint64_t majority = b ^ (aXorB & s.bXorC);
    s.bXorC = aXorB;
    d += t1;
    h = t1 + bigSigma0 + majority;
}

// Rounds 4g..4g+3, and meanwhile words 4g+16..4g+19 of the schedule, far enough ahead that the
// rounds never wait for them. x holds the last sixteen words, its oldest four at x[g % 4].
template <int g>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void Group(Working& s, __m256i (&x)[4],
                                                              std::uint64_t* wk) {
    if constexpr (g < 16) {
        __m256i& oldest = x[g % 4];
        oldest = NextFourWords(oldest, x[(g + 1) % 4], x[(g + 2) % 4], x[(g + 3) % 4]);
        StorePlusConstants(wk, 4 * g + 16, oldest);
    }
    Round<4 * g>(s, wk);
    Round<4 * g + 1>(s, wk);
    Round<4 * g + 2>(s, wk);
    Round<4 * g + 3>(s, wk);
}

template <int... g>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void Groups(Working& s, __m256i (&x)[4], std::uint64_t* wk,
                                                               std::integer_sequence<int, g...>) {
    (Group<g>(s, x, wk), ...);
}

}  // namespace

VEILSCRIPT_AVX2_BMI2 void Sha512CompressAvx2(std::uint64_t* state, const std::uint8_t* blocks,
                                             std::size_t count) {
    alignas(32) std::uint64_t wk[80];
    for (; count != 0; --count, blocks += 128) {
        __m256i x[4];
        for (int i = 0; i < 4; ++i) {
            x[i] = LoadBigEndianWords(blocks + 32 * i);
            StorePlusConstants(wk, 4 * i, x[i]);
        }
        Working s;
        for (int i = 0; i < 8; ++i) {
            s.v[i] = state[i];
        }
        s.bXorC = state[1] ^ state[2];
        Groups(s, x, wk, std::make_integer_sequence<int, 20>{});
        for (int i = 0; i < 8; ++i) {
            state[i] += s.v[i];
        }
    }
    // Vector stores: memset would become a string instruction, slower to start than these; volatile
    // keeps the compiler from turning them back into one.
    for (int t = 0; t < 80; t += 4) {
        *reinterpret_cast<volatile __m256i*>(wk + t) = _mm256_setzero_si256();
    }
    __asm__ __volatile__("" : : "r"(wk) : "memory");
    // The schedule also passed through the vector registers.
    _mm256_zeroall();
}

}  // namespace veilscript::hash_detail
