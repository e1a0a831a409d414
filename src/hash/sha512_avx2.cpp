// The SHA-512 compression for processors with AVX2 and BMI2. The message schedule runs four
// words to a vector and lands, with the round constants already added, in a stack array; the
// rounds stay scalar (there is no 64-bit vector rotate before AVX-512) but use rorx and andn,
// which spare the register copies the plain rotates and the choose function need.
#include <immintrin.h>

#include <bit>
#include <utility>

#include "hash/byte_order.h"
#include "hash/compress.h"
#include "hash/secure_zero.h"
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

// wkt: message word t plus round constant t.
template <int t>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void RoundWith(Working& s, std::uint64_t wkt) {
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
    std::uint64_t withoutSigma = h + wkt + choose;
    __asm__("" : "+r"(withoutSigma));
    const std::uint64_t t1 = withoutSigma + bigSigma1;
    const std::uint64_t bigSigma0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
    const std::uint64_t aXorB = a ^ b;
    const std::uint64_t majority = b ^ (aXorB & s.bXorC);
    s.bXorC = aXorB;
    d += t1;
    h = t1 + bigSigma0 + majority;
}

template <int t>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void Round(Working& s, const std::uint64_t* wk) {
    RoundWith<t>(s, wk[t]);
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

// --- The closing loop of the 48-byte key derivation ------------------------------------------
// Each pass hashes the previous digest and the pass number, one block whose message words are
// the previous digest's first six chaining words, a word made of the pass number and the padding
// marker, eight zeros and the bit length. The pass is one long dependent chain, so it is built
// for latency: the digest stays in registers as the next message, the first sixteen rounds take
// their words straight from there (most are constants), and the vector schedule of the later
// words runs beside them.

constexpr std::uint64_t kSha384Initial[8] = {0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17,
                                             0x152FECD8F70E5939, 0x67332667FFC00B31, 0x8EB44A8768581511,
                                             0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4};
constexpr std::uint64_t kPassMessageBits = (48 + 4) * 8;

struct PassMessage {
    std::uint64_t digest[6];  // message words 0-5
    std::uint64_t passWord;   // word 6: the pass number's bytes, then the 0x80 marker
};

template <int t>
[[gnu::always_inline]] inline std::uint64_t PassWord(const PassMessage& m) {
    if constexpr (t < 6) {
        return m.digest[t];
    } else if constexpr (t == 6) {
        return m.passWord;
    } else if constexpr (t == 15) {
        return kPassMessageBits;
    } else {
        return 0;
    }
}

template <int g>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void PassGroup(Working& s, __m256i (&x)[4],
                                                                  std::uint64_t* wk, const PassMessage& m) {
    if constexpr (g < 16) {
        __m256i& oldest = x[g % 4];
        oldest = NextFourWords(oldest, x[(g + 1) % 4], x[(g + 2) % 4], x[(g + 3) % 4]);
        StorePlusConstants(wk, 4 * g + 16, oldest);
    }
    if constexpr (g < 4) {
        RoundWith<4 * g>(s, PassWord<4 * g>(m) + kSha512RoundConstants[4 * g]);
        RoundWith<4 * g + 1>(s, PassWord<4 * g + 1>(m) + kSha512RoundConstants[4 * g + 1]);
        RoundWith<4 * g + 2>(s, PassWord<4 * g + 2>(m) + kSha512RoundConstants[4 * g + 2]);
        RoundWith<4 * g + 3>(s, PassWord<4 * g + 3>(m) + kSha512RoundConstants[4 * g + 3]);
    } else {
        Round<4 * g>(s, wk);
        Round<4 * g + 1>(s, wk);
        Round<4 * g + 2>(s, wk);
        Round<4 * g + 3>(s, wk);
    }
}

template <int... g>
[[gnu::always_inline]] VEILSCRIPT_AVX2_BMI2 inline void PassGroups(Working& s, __m256i (&x)[4],
                                                                   std::uint64_t* wk, const PassMessage& m,
                                                                   std::integer_sequence<int, g...>) {
    (PassGroup<g>(s, x, wk, m), ...);
}

}  // namespace

VEILSCRIPT_AVX2_BMI2 void Sha384ChainPassesAvx2(std::uint8_t* value, std::uint32_t passes) {
    alignas(32) std::uint64_t wk[80];
    PassMessage m;
    for (int i = 0; i < 6; ++i) {
        m.digest[i] = LoadBigEndian64(value + 8 * i);
    }
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        m.passWord = (std::uint64_t{__builtin_bswap32(pass)} << 32) | 0x80000000u;
        __m256i x[4] = {
            _mm256_set_epi64x(static_cast<long long>(m.digest[3]), static_cast<long long>(m.digest[2]),
                              static_cast<long long>(m.digest[1]), static_cast<long long>(m.digest[0])),
            _mm256_set_epi64x(0, static_cast<long long>(m.passWord), static_cast<long long>(m.digest[5]),
                              static_cast<long long>(m.digest[4])),
            _mm256_setzero_si256(), _mm256_set_epi64x(static_cast<long long>(kPassMessageBits), 0, 0, 0)};
        Working s;
        for (int i = 0; i < 8; ++i) {
            s.v[i] = kSha384Initial[i];
        }
        s.bXorC = kSha384Initial[1] ^ kSha384Initial[2];
        PassGroups(s, x, wk, m, std::make_integer_sequence<int, 20>{});
        for (int i = 0; i < 6; ++i) {
            m.digest[i] = s.v[i] + kSha384Initial[i];
        }
    }
    for (int i = 0; i < 6; ++i) {
        StoreBigEndian64(value + 8 * i, m.digest[i]);
    }
    for (int t = 0; t < 80; t += 4) {
        *reinterpret_cast<volatile __m256i*>(wk + t) = _mm256_setzero_si256();
    }
    __asm__ __volatile__("" : : "r"(wk) : "memory");
    SecureZeroSmall(m);
    _mm256_zeroall();
}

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
