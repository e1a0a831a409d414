// The range draw was first defined on the x87 80-bit format: a division rounded to a 64-bit
// significand, a second rounding of that quotient to a double, then a product and a sum each
// rounded to 64 bits again. Keys derived by other copies depend on every one of those roundings,
// so they are redone here on exact integers, which gives the same bits on any processor.
#include <bit>
#include <cstdint>

#include "keys/random_pool.h"

namespace veilscript {
namespace {

using Wide = unsigned __int128;

constexpr std::uint32_t kWordMax = 4294967295u;

// value = significand × 2^exponent; a zero significand is the value zero.
struct Scaled {
    std::uint64_t significand;
    int exponent;
};

int BitLength(Wide value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    if (high != 0) {
        return 128 - std::countl_zero(high);
    }
    return 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// Rounds (value + tail) × 2^exponent to `bits` significant bits, nearest, ties to even, where
// tail lies strictly between 0 and 1 when `inexact` is set and is 0 otherwise. With `inexact`
// the caller supplies more than `bits` bits, so the tail only ever breaks a tie upwards.
Scaled RoundToBits(Wide value, int exponent, bool inexact, int bits) {
    const int length = BitLength(value);
    if (length <= bits) {
        return {static_cast<std::uint64_t>(value), exponent};
    }
    const int dropped = length - bits;
    const Wide one = 1;
    Wide kept = value >> dropped;
    const Wide rest = value & ((one << dropped) - 1);
    const Wide half = one << (dropped - 1);
    const bool roundUp = rest > half || (rest == half && (inexact || (kept & 1) != 0));
    int shift = dropped;
    if (roundUp) {
        ++kept;
        if (BitLength(kept) > bits) {  // carried into a new leading bit: 1.111… became 10.000…
            kept >>= 1;
            ++shift;
        }
    }
    return {static_cast<std::uint64_t>(kept), exponent + shift};
}

// c ÷ (2^32 − 1) rounded to 64 bits. Since 2^96 = (2^32 − 1)(2^64 + 2^32 + 1) + 1, the quotient
// is c's 32 bits repeated forever after the binary point; three copies (96 bits) plus the
// knowledge that more non-zero bits follow are all the rounding needs, and no division runs.
Scaled QuotientOfWord(std::uint32_t c) {
    if (c == kWordMax) {
        return {1, 0};
    }
    const Wide repeated = Wide{c} * ((Wide{1} << 64) + (Wide{1} << 32) + 1);
    return RoundToBits(repeated, -96, c != 0, 64);
}

// Exact sum of a rounded value and a small integer. The product is at least 2^-32 whenever it
// is not zero (c ≥ 1 and size ≥ 1), so its exponent is above -96 and low × 2^96 still fits.
Wide AlignedSum(Scaled product, std::uint32_t low, int& exponent) {
    exponent = product.exponent < 0 ? product.exponent : 0;
    const Wide scaledProduct = Wide{product.significand} << (product.exponent - exponent);
    const Wide scaledLow = Wide{low} << (-exponent);
    return scaledProduct + scaledLow;
}

std::uint64_t TruncateToInteger(Scaled value) {
    if (value.exponent >= 0) {
        return value.significand << value.exponent;
    }
    if (value.exponent <= -64) {
        return 0;
    }
    return value.significand >> (-value.exponent);
}

// For the ranges the system draws from, the two roundings of the quotient and those of the
// product and sum move the value by less than 2^-36, while size × c ÷ (2^32 − 1) lies at least
// 2^-32 away from the next integer unless it is one. Away from those exact multiples the result
// is therefore the plain integer quotient, and only at them do the roundings decide.
bool PlainQuotientHolds(std::uint32_t size, std::uint32_t low) {
    return size != 0 && size <= 65536 && low < 256;
}

}  // namespace

std::uint32_t RangeFromWord(std::uint32_t c, std::uint32_t low, std::uint32_t high) {
    const std::uint32_t size = high - low + 1;  // wraps to 0 for the full 32-bit range
    if (PlainQuotientHolds(size, low)) {
        const std::uint64_t scaled = std::uint64_t{size} * c;
        if (scaled % kWordMax != 0) {
            return low + static_cast<std::uint32_t>(scaled / kWordMax);
        }
    }
    const Scaled quotient = QuotientOfWord(c);
    // The second rounding, to a double, happens on the already rounded quotient on purpose.
    const Scaled x = RoundToBits(quotient.significand, quotient.exponent, false, 53);
    const Scaled product = RoundToBits(Wide{size} * x.significand, x.exponent, false, 64);
    if (product.significand == 0) {
        return low;
    }
    int sumExponent = 0;
    const Wide sum = AlignedSum(product, low, sumExponent);
    const Scaled rounded = RoundToBits(sum, sumExponent, false, 64);
    return static_cast<std::uint32_t>(TruncateToInteger(rounded));
}

}  // namespace veilscript
