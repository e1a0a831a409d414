/*
 * Computes MD5 in two ways: as a stream through Md5Init, Md5Update and Md5Final, and as a tight
 * loop that rehashes a 16-byte value in place. The stream gathers bytes in the context's buffer
 * and compresses each full 64-byte block. How full the buffer is gets derived from the bit length,
 * so length and buffer must change together. Both ways share the unrolled steps of Md5Steps.
 * Md5Final does not reset the context, so a new message needs Md5Init first.
 */
#include "hash/md5.h"

#include <bit>
#include <cstring>
#include <utility>

#include "hash/byte_order.h"
#include "hash/secure_zero.h"

namespace veilscript {
namespace {

using hash_detail::LoadLittleEndian32;
using hash_detail::StoreLittleEndian32;

constexpr std::uint32_t kMd5RoundConstants[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

// The row is the group of sixteen steps and the column the step within a group of four: step 17
// takes row 1, column 1, a rotation by 9.
constexpr int kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Step t of 64. Word a of step t sits at index -t mod 4, so the four words rotate their roles
// without moves and every index is a constant.
template <int t>
[[gnu::always_inline]] inline void Md5Step(std::uint32_t (&v)[4], const std::uint32_t (&m)[16]) {
    // In step 1, a is index 3 and b is index 0, the word that step 0 has just written.
    std::uint32_t& a = v[(4 - t % 4) % 4];
    const std::uint32_t b = v[(5 - t % 4) % 4];
    const std::uint32_t c = v[(6 - t % 4) % 4];
    const std::uint32_t d = v[(7 - t % 4) % 4];

    std::uint32_t f;
    int word;
    if constexpr (t < 16) {
        // Picks the bit of c where b is 1 and of d where b is 0, without needing a complement.
        f = d ^ (b & (c ^ d));
        word = t;
    } else if constexpr (t < 32) {
        f = c ^ (d & (b ^ c));
        // The odd multiplier makes each group visit all sixteen words once; steps 16, 17 and 18
        // read words 1, 6 and 11.
        word = (5 * t + 1) % 16;
    } else if constexpr (t < 48) {
        f = b ^ c ^ d;
        word = (3 * t + 5) % 16;
    } else {
        f = c ^ (b | ~d);
        word = (7 * t) % 16;
    }
    a = b + std::rotl(a + f + kMd5RoundConstants[t] + m[word], kMd5Shifts[t / 16][t % 4]);
}

template <int... t>
[[gnu::always_inline]] inline void Md5Steps(std::uint32_t (&v)[4], const std::uint32_t (&m)[16],
                                            std::integer_sequence<int, t...>) {
    (Md5Step<t>(v, m), ...);
}

void Md5Compress(std::uint32_t (&state)[4], const std::uint8_t* block) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = LoadLittleEndian32(block + 4 * i);
    }
    std::uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    Md5Steps(v, m, std::make_integer_sequence<int, 64>{});
    for (int i = 0; i < 4; ++i) {
        state[i] += v[i];
    }
}

// Bits to bytes, modulo the block size: 520 bits are 65 bytes, so one byte is waiting. The high
// length word is not needed, since 2^32 bits is a whole number of blocks.
std::uint32_t Md5FillIndex(const Md5Context& context) { return (context.length[0] >> 3) & 63; }

}  // namespace

void Md5Init(Md5Context& context) {
    context.length[0] = 0;
    context.length[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xEFCDAB89;
    context.state[2] = 0x98BADCFE;
    context.state[3] = 0x10325476;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void Md5Update(Md5Context& context, const std::uint8_t* data, std::int32_t count) {
    if (count <= 0) {
        return;  // data may then be null
    }
    std::uint32_t remaining = static_cast<std::uint32_t>(count);
    // Must be read before the length grows below, or it would give the fill after this call.
    std::uint32_t fill = Md5FillIndex(context);

    const std::uint32_t bitsLow = remaining << 3;
    context.length[0] += bitsLow;
    // Adds the bits that the shift by 3 pushed out, plus a carry if the low word wrapped. Adding
    // 16 bits to 0xFFFFFFF8 leaves 8, which is below 16, so one is carried.
    context.length[1] += (remaining >> 29) + (context.length[0] < bitsLow ? 1 : 0);

    if (fill != 0) {
        const std::uint32_t room = 64 - fill;
        // Input that exactly fills the block goes on to be compressed, so a full buffer is never
        // left behind.
        if (remaining < room) {
            std::memcpy(context.buffer + fill, data, remaining);
            return;
        }
        std::memcpy(context.buffer + fill, data, room);
        Md5Compress(context.state, context.buffer);
        data += room;
        remaining -= room;
    }
    for (; remaining >= 64; remaining -= 64, data += 64) {
        Md5Compress(context.state, data);
    }
    std::memcpy(context.buffer, data, remaining);
}

void Md5Final(Md5Context& context, std::uint8_t* digest) {
    std::uint32_t fill = Md5FillIndex(context);
    context.buffer[fill++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail plus the marker reaches 56 and still fits;
    // a 56-byte tail reaches 57 and takes an extra block.
    if (fill > 56) {
        std::memset(context.buffer + fill, 0, 64 - fill);
        Md5Compress(context.state, context.buffer);
        fill = 0;
    }
    std::memset(context.buffer + fill, 0, 56 - fill);
    // Padding never touched the length, so this is still the bit count of the message alone.
    StoreLittleEndian32(context.buffer + 56, context.length[0]);
    StoreLittleEndian32(context.buffer + 60, context.length[1]);
    Md5Compress(context.state, context.buffer);
    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian32(digest + 4 * i, context.state[i]);
    }
}

void Md5ChainPasses(std::uint8_t* value, std::uint32_t passes) {
    // One block per pass: the previous digest (its state words, as the digest is written little
    // endian), the pass number, the padding marker, zeros and the bit length. Kept as words in
    // locals, the constant ones fold into the round constants and the chain never touches memory.
    constexpr std::uint32_t kMessageBits = (kMd5DigestSize + 4) * 8;
    constexpr std::uint32_t kInitial[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    std::uint32_t m[16] = {};
    for (int i = 0; i < 4; ++i) {
        m[i] = LoadLittleEndian32(value + 4 * i);
    }
    // Read as little endian, this is the byte 0x80 followed by three zeros, right after the 20
    // message bytes in words 0 to 4.
    m[5] = 0x80;
    m[14] = kMessageBits;
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        m[4] = pass;
        std::uint32_t v[4] = {kInitial[0], kInitial[1], kInitial[2], kInitial[3]};
        Md5Steps(v, m, std::make_integer_sequence<int, 64>{});
        for (int i = 0; i < 4; ++i) {
            // The new digest becomes words 0 to 3 of the next message directly; words 5 to 15 stay
            // as set above. With zero passes the value is written back unchanged.
            m[i] = v[i] + kInitial[i];
        }
    }
    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian32(value + 4 * i, m[i]);
    }
    SecureZeroSmall(m);
}

}  // namespace veilscript
