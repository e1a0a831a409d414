/*
 * Checks the mapping of a 32-bit word c onto a range: the size high − low + 1 is multiplied by c /
 * (2^32 − 1), low is added and the sum is cut to an integer. The quotient is rounded to double on
 * the way, so where the exact result is whole the answer can come out one lower. ExtendedRange
 * repeats these steps in x87 arithmetic as one reference, and tests using it are skipped where
 * long double has another format. Plain 64-bit integer division is the other, for words where the
 * rounding can't matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "keys/random_pool.h"

namespace veilscript {
namespace {

// Also the divisor of the mapping, hence the one word whose quotient is exactly 1.
constexpr std::uint32_t kWordMax = 4294967295u;

// The x87 format has a 64-bit significand; an ordinary double has 53 bits and quadruple precision
// 113, so both are turned away.
bool HasExtendedLongDouble() { return std::numeric_limits<long double>::digits == 64; }

// The defining sequence run on the x87 format itself; valid only where long double is that
// format, as on x86-64 Linux.
std::uint32_t ExtendedRange(std::uint32_t c, std::uint32_t low, std::uint32_t high) {
    // volatile makes each intermediate a stored value, so the rounding to extended and then to
    // double happens in two steps and is not merged.
    const volatile long double q = static_cast<long double>(c) / 4294967295.0L;
    const volatile double x = static_cast<double>(q);
    // Unsigned arithmetic wraps, so the range 0 to 4294967295 has size 0.
    const std::uint32_t size = high - low + 1;
    // The product must be extended again. For c = 1431655765 and size 3 the double lies just below
    // 1/3 and the product is 1 − 2^-54, which this format holds but a double product would round
    // to 1.
    const volatile long double p = static_cast<long double>(size) * static_cast<long double>(x);
    const volatile long double s = p + static_cast<long double>(low);
    // Goes through 64 bits because the sum can exceed 4294967295; the outer cast then keeps the
    // low 32 bits.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(s));
}

void ExpectMatchesExtended(std::uint32_t c, std::uint32_t low, std::uint32_t high) {
    ASSERT_EQ(RangeFromWord(c, low, high), ExtendedRange(c, low, high))
        << "c=" << c << " low=" << low << " high=" << high;
}

TEST(RangeFromWord, WorkedValues) {
    // The exact result is 1, but the double nearest to 1/3 lies below it, so truncation leaves 0.
    EXPECT_EQ(RangeFromWord(1431655765u, 0, 2), 0u);
    EXPECT_EQ(RangeFromWord(0, 0, 255), 0u);
    EXPECT_EQ(RangeFromWord(kWordMax, 0, 255), 256u);
    EXPECT_EQ(RangeFromWord(kWordMax, 1, 8), 9u);
    // One word below the top the product is 256 − 256/(2^32 − 1), which is back inside the range.
    EXPECT_EQ(RangeFromWord(kWordMax - 1, 0, 255), 255u);
    EXPECT_EQ(RangeFromWord(0, 17, 300), 17u);
}

TEST(RangeFromWord, SingleValueRangeGivesLowExceptAtTheTopDraw) {
    for (std::uint32_t c : {0u, 1u, 2u, 1431655765u, 2147483647u, 2147483648u, kWordMax - 1}) {
        EXPECT_EQ(RangeFromWord(c, 5, 5), 5u) << c;
    }
    EXPECT_EQ(RangeFromWord(kWordMax, 5, 5), 6u);
}

TEST(RangeFromWord, FullWordRangeWrapsItsSize) {
    // size 0: the product vanishes and only low survives
    EXPECT_EQ(RangeFromWord(123456789u, 0, kWordMax), 0u);
    EXPECT_EQ(RangeFromWord(kWordMax, 0, kWordMax), 0u);
}

// Where size × c is a whole multiple of 2^32 − 1 the exact quotient is an integer, and only the
// rounding direction of the double decides between it and one less.
TEST(RangeFromWord, MatchesExtendedArithmeticAtEveryExactMultiple) {
    if (!HasExtendedLongDouble()) {
        GTEST_SKIP() << "long double is not the x87 extended format here";
    }
    const std::vector<std::uint32_t> sizes = {3, 5, 15, 17, 48, 51, 255, 257, 771, 49152, 65535, 65537};
    for (const std::uint32_t size : sizes) {
        // size × c is a multiple of 2^32 − 1 exactly where c is a multiple of this step. Size 3
        // gives 1431655765 and four points; size 65535 gives 65537 and 65536 points.
        const std::uint64_t step = kWordMax / std::gcd(std::uint64_t{size}, std::uint64_t{kWordMax});
        const bool manyPoints = kWordMax / step > 1024;
        // c has 64 bits because the last point is 4294967295 itself; in 32 bits the next addition
        // would wrap and the loop would not end.
        for (std::uint64_t c = 0; c <= kWordMax; c += step) {
            const auto word = static_cast<std::uint32_t>(c);
            // Sizes with many points try six values of low, from 0 to 255 in steps of 51; the
            // others try all 256.
            for (std::uint32_t low = 0; low < 256; low += manyPoints ? 51 : 1) {
                ExpectMatchesExtended(word, low, low + size - 1);
                // The neighbours show the result just off the whole number. Each end has one
                // neighbour, as a step beyond it would wrap.
                if (word != 0) {
                    ExpectMatchesExtended(word - 1, low, low + size - 1);
                }
                if (word != kWordMax) {
                    ExpectMatchesExtended(word + 1, low, low + size - 1);
                }
            }
        }
    }
}

TEST(RangeFromWord, MatchesExtendedArithmeticOnRandomDraws) {
    if (!HasExtendedLongDouble()) {
        GTEST_SKIP() << "long double is not the x87 extended format here";
    }
    std::mt19937_64 engine(20240601);
    for (int n = 0; n < 400000; ++n) {
        const auto c = static_cast<std::uint32_t>(engine());
        std::uint32_t low = 0;
        std::uint32_t size = 0;
        switch (n % 4) {
            case 0:  // the ranges the system draws from
                low = static_cast<std::uint32_t>(engine() % 256);
                size = 1 + static_cast<std::uint32_t>(engine() % 65536);
                break;
            case 1:
                low = static_cast<std::uint32_t>(engine() % 256);
                size = 1 + static_cast<std::uint32_t>(engine() % 64);
                break;
            case 2:  // any range that does not wrap
                low = static_cast<std::uint32_t>(engine());
                // Keeps high at or below 4294967295. The modulus is formed in 64 bits because low
                // = 0 makes it 2^32, which would be 0 in 32 bits.
                size = 1 + static_cast<std::uint32_t>(engine() % (std::uint64_t{kWordMax} - low + 1));
                break;
            default:
                low = static_cast<std::uint32_t>(engine() >> 40);
                // The shifts leave 24 bits for low and 31 for size, so their sum stays below 2^32.
                size = static_cast<std::uint32_t>(engine() >> 33);
                size = size == 0 ? 1 : size;
                break;
        }
        ExpectMatchesExtended(c, low, low + size - 1);
    }
}

TEST(RangeFromWord, MatchesExtendedArithmeticAtTheEnds) {
    if (!HasExtendedLongDouble()) {
        GTEST_SKIP() << "long double is not the x87 extended format here";
    }
    const std::vector<std::uint32_t> words = {
        0, 1, 2, 3, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, kWordMax - 2, kWordMax - 1, kWordMax};
    const std::vector<std::uint32_t> sizes = {1,   2,   3,     7,     48,       128,
                                              255, 256, 49152, 65536, 1u << 31, kWordMax};
    for (const std::uint32_t c : words) {
        for (const std::uint32_t size : sizes) {
            for (const std::uint32_t low : {0u, 1u, 128u, 255u}) {
                // With size 4294967295 and low 255, high wraps to 253, and high − low + 1 still
                // gives the size back.
                ExpectMatchesExtended(c, low, low + size - 1);
            }
        }
    }
}

// Away from the exact multiples the result is the plain integer quotient, for every range the
// system uses; that holds without any floating point at all.
TEST(RangeFromWord, EqualsIntegerQuotientAwayFromExactMultiples) {
    std::mt19937_64 engine(77);
    for (int n = 0; n < 200000; ++n) {
        const auto c = static_cast<std::uint32_t>(engine());
        const auto low = static_cast<std::uint32_t>(engine() % 256);
        const auto size = 1 + static_cast<std::uint32_t>(engine() % 65536);
        const std::uint64_t scaled = std::uint64_t{size} * c;
        // On a whole number the rounding decides, so integer division is no reference. Elsewhere
        // the exact value is at least 1/(2^32 − 1) away from one, while for sizes up to 65536 the
        // rounding error is only about 2^-38.
        if (scaled % kWordMax == 0) {
            continue;
        }
        ASSERT_EQ(RangeFromWord(c, low, low + size - 1), low + scaled / kWordMax)
            << "c=" << c << " low=" << low << " size=" << size;
    }
}

TEST(RangeFromWord, PowerOfTwoSizesFollowTheIntegerQuotientEverywhere) {
    std::mt19937 engine(5);
    for (const std::uint32_t size : {4u, 8u, 16u, 32u, 128u, 256u, 16384u, 32768u}) {
        for (int n = 0; n < 20000; ++n) {
            // 2^32 − 1 is odd, so for a power of two the result is whole just at c = 0 and c =
            // 4294967295, where the quotient is exact. No word has to be skipped, and the first
            // two rounds force the lowest word and the one below the top.
            const std::uint32_t c = n == 0 ? 0 : (n == 1 ? kWordMax - 1 : engine());
            const std::uint64_t expected = std::uint64_t{size} * c / kWordMax;
            ASSERT_EQ(RangeFromWord(c, 0, size - 1), expected) << "c=" << c << " size=" << size;
        }
        EXPECT_EQ(RangeFromWord(kWordMax, 0, size - 1), size);
    }
}

}  // namespace
}  // namespace veilscript
