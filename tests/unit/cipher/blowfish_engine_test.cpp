/*
 * Pins down how the Blowfish engine behaves and where it departs from the standard cipher.
 * StandardBlowfish runs the textbook algorithm over the engine's initial tables, so OpenSSL can
 * confirm those tables. The engine's own results are then held to a simpler rule: a block is XORed
 * with two words gathered from the P array. ReferenceSchedule rebuilds the full key schedule from
 * that rule, and the CBC tests add the chain on top. The macro must be defined before the OpenSSL
 * header is read, or the BF_* calls raise deprecation warnings.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // BF_* is the only standard Blowfish at hand as an oracle
#include "cipher/blowfish_engine.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace veilscript {
namespace {

using Block = std::array<std::uint8_t, 8>;

// Each call starts a new generator, so the same seed always gives the same bytes, and a longer
// request begins with the bytes of a shorter one.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(engine());
    }
    return bytes;
}

Block RandomBlock(std::uint32_t seed) {
    const auto bytes = RandomBytes(8, seed);
    Block block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

BlowfishContext ContextFor(const std::vector<std::uint8_t>& key) {
    BlowfishContext context;
    BlowfishSetKey(key.data(), static_cast<std::int32_t>(key.size()), context);
    return context;
}

// The first byte is the lowest: 78 56 34 12 reads as 0x12345678. The last byte is widened to
// unsigned first, because its shift could otherwise reach the sign bit of an int.
std::uint32_t LittleEndianWord(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Combines every second entry: first = 0 takes P[0] to P[16], first = 1 takes P[1] to P[17], nine
// entries each.
std::uint32_t XorOfP(const std::uint32_t* p, int first) {
    std::uint32_t result = 0;
    for (int i = first; i < 18; i += 2) {
        result ^= p[i];
    }
    return result;
}

// Textbook Blowfish (running F, final swap, big-endian halves) over our initial tables, so that
// OpenSSL's key schedule can vouch for every one of the 1042 generated words.
struct StandardBlowfish {
    std::uint32_t P[18];
    std::uint32_t S[4][256];

    // The sums wrap modulo 2^32 as the cipher requires, and the order of add, XOR, add matters
    // because the two operations do not mix freely.
    std::uint32_t F(std::uint32_t x) const {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    }
    void Encrypt(std::uint32_t& left, std::uint32_t& right) const {
        for (int i = 0; i < 16; ++i) {
            left ^= P[i];
            right ^= F(left);
            std::swap(left, right);
        }
        // Undoes the swap of the last round, so that P[16] meets the right half and P[17] the
        // left.
        std::swap(left, right);
        right ^= P[16];
        left ^= P[17];
    }
    void SetKey(const std::vector<std::uint8_t>& key) {
        std::memcpy(P, kBlowfishInitialP, sizeof P);
        std::memcpy(S, kBlowfishInitialS, sizeof S);
        std::size_t position = 0;
        for (auto& entry : P) {
            std::uint32_t word = 0;
            for (int k = 0; k < 4; ++k) {
                // Key bytes fill each word from the top and start over at the end of the key: a
                // one-byte key AB gives ABABABAB. The key must not be empty, since its size is the
                // divisor.
                word = word << 8 | key[position++ % key.size()];
            }
            entry ^= word;
        }
        // The halves are never reset. Each encryption takes the previous output and uses the
        // tables as changed so far, first across P and then across S, so the order of the loops is
        // part of the result.
        std::uint32_t left = 0, right = 0;
        for (int i = 0; i < 18; i += 2) {
            Encrypt(left, right);
            P[i] = left;
            P[i + 1] = right;
        }
        for (auto& box : S) {
            for (int j = 0; j < 256; j += 2) {
                Encrypt(left, right);
                box[j] = left;
                box[j + 1] = right;
            }
        }
    }
};

TEST(BlowfishTables, StartWithThePublishedDigitsOfPi) {
    // The first and last entries are checked, which would reveal a table that is shifted or cut
    // short.
    EXPECT_EQ(kBlowfishInitialP[0], 0x243f6a88u);
    EXPECT_EQ(kBlowfishInitialP[1], 0x85a308d3u);
    EXPECT_EQ(kBlowfishInitialP[17], 0x8979fb1bu);
    EXPECT_EQ(kBlowfishInitialS[0][0], 0xd1310ba6u);
    EXPECT_EQ(kBlowfishInitialS[3][255], 0x3ac372e6u);
}

TEST(BlowfishTables, EveryWordAgreesWithOpenSslStandardSchedule) {
    for (const std::size_t keyLength : {1u, 16u, 56u}) {
        const auto key = RandomBytes(keyLength, 7 + keyLength);
        StandardBlowfish ours;
        ours.SetKey(key);
        BF_KEY openssl;
        BF_set_key(&openssl, static_cast<int>(key.size()), key.data());
        for (int i = 0; i < 18; ++i) {
            ASSERT_EQ(ours.P[i], openssl.P[i]) << "P[" << i << "] key length " << keyLength;
        }
        // OpenSSL keeps the four boxes as one flat array, so index 300 there is S[1][44] here.
        for (int j = 0; j < 4 * 256; ++j) {
            ASSERT_EQ(ours.S[j / 256][j % 256], openssl.S[j]) << "S word " << j;
        }
    }
}

TEST(BlowfishEngine, PArrayAndResultsDifferFromStandardBlowfish) {
    const auto key = RandomBytes(16, 99);
    const BlowfishContext context = ContextFor(key);
    BF_KEY standard;
    BF_set_key(&standard, 16, key.data());
    int sameEntries = 0;
    for (int i = 0; i < 18; ++i) {
        // The comparison counts as 0 or 1, so the sum is the number of positions where both
        // schedules agree.
        sameEntries += context.P[i] == standard.P[i];
    }
    EXPECT_EQ(sameEntries, 0);

    // Published vector (Schneier / Eric Young set): key and plaintext all zero.
    const std::vector<std::uint8_t> zeroKey(8, 0);
    BF_KEY zeroStandard;
    BF_set_key(&zeroStandard, 8, zeroKey.data());
    const Block expected = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
    // Starts as the all-zero plaintext and is also the output buffer.
    Block viaOpenSsl{};
    BF_ecb_encrypt(viaOpenSsl.data(), viaOpenSsl.data(), &zeroStandard, BF_ENCRYPT);
    // Fatal on purpose: the inequality below says something only if the expected value really is
    // the standard result.
    ASSERT_EQ(viaOpenSsl, expected);  // the oracle itself is standard Blowfish
    const BlowfishContext zeroOurs = ContextFor(zeroKey);
    Block viaEngine{};
    BlowfishProcessBlock(zeroOurs, viaEngine.data(), 1);
    EXPECT_NE(viaEngine, expected);
}

TEST(BlowfishEngine, EveryDirectionComputesTheSameSelfInverseMapping) {
    const BlowfishContext context = ContextFor(RandomBytes(32, 3));
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        const Block original = RandomBlock(seed);
        Block encrypted = original;
        BlowfishProcessBlock(context, encrypted.data(), 1);
        EXPECT_NE(encrypted, original);
        for (const std::uint8_t direction : {0, 2, 255}) {
            Block other = original;
            BlowfishProcessBlock(context, other.data(), direction);
            EXPECT_EQ(other, encrypted) << "direction " << int(direction);
        }
        // A second pass returns the original whichever direction is named, since XOR with the same
        // words cancels itself.
        for (const std::uint8_t direction : {0, 1}) {
            Block twice = encrypted;
            BlowfishProcessBlock(context, twice.data(), direction);
            EXPECT_EQ(twice, original);
        }
    }
}

TEST(BlowfishEngine, BlockResultIsXorWithEvenAndOddPEntries) {
    for (const std::size_t keyLength : {16u, 32u, 48u}) {
        const BlowfishContext context = ContextFor(RandomBytes(keyLength, 11 * keyLength));
        const std::uint32_t evenXor = XorOfP(context.P, 0);
        const std::uint32_t oddXor = XorOfP(context.P, 1);
        // A zero block comes back as the very words that are XORed in, so it serves as the mask
        // for the blocks below.
        Block zero{};
        BlowfishProcessBlock(context, zero.data(), 1);
        // The first four bytes take the even entries and the last four the odd ones, both stored
        // little-endian.
        EXPECT_EQ(LittleEndianWord(zero.data()), evenXor);
        EXPECT_EQ(LittleEndianWord(zero.data() + 4), oddXor);
        for (std::uint32_t seed = 0; seed < 8; ++seed) {
            Block block = RandomBlock(seed + 100);
            Block expected = block;
            for (int k = 0; k < 8; ++k) {
                expected[k] ^= zero[k];
            }
            // The mask was made with direction 1 and is used here with 0, so the test also ties
            // the two directions together.
            BlowfishProcessBlock(context, block.data(), 0);
            EXPECT_EQ(block, expected);
        }
    }
}

TEST(BlowfishEngine, SBoxesAfterTheScheduleDoNotAffectResults) {
    const BlowfishContext context = ContextFor(RandomBytes(48, 5));
    BlowfishContext scrambled = context;
    std::mt19937 engine(1234);
    // Only the S boxes of the copy are overwritten and P stays equal, so matching results show
    // that a block depends on P alone.
    for (auto& box : scrambled.S) {
        for (auto& word : box) {
            word = engine();
        }
    }
    for (std::uint32_t seed = 0; seed < 16; ++seed) {
        Block a = RandomBlock(seed);
        Block b = a;
        BlowfishProcessBlock(context, a.data(), 1);
        BlowfishProcessBlock(scrambled, b.data(), 1);
        EXPECT_EQ(a, b);
    }
}

// The whole schedule recomputed through the XOR form of the block operation, with the key words
// gathered big-endian and cyclically.
BlowfishContext ReferenceSchedule(const std::vector<std::uint8_t>& key) {
    BlowfishContext reference;
    std::memcpy(reference.P, kBlowfishInitialP, sizeof reference.P);
    for (int i = 0; i < 18; ++i) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            // The index wraps at the key size: with 16 bytes, entry 4 starts at byte 0 again. An
            // empty key is not allowed here either.
            word = word << 8 | key[(4 * i + k) % key.size()];
        }
        reference.P[i] ^= word;
    }
    std::uint32_t left = 0, right = 0;
    // Stands for one block operation. Both XORs are taken anew on each call, because the P loop
    // changes the entries between calls.
    auto next = [&] {
        left ^= XorOfP(reference.P, 0);
        right ^= XorOfP(reference.P, 1);
    };
    for (int i = 0; i < 18; i += 2) {
        next();
        reference.P[i] = left;
        reference.P[i + 1] = right;
    }
    // P is final by now, so each call applies the same two words, while left and right carry on
    // from the P loop.
    for (auto& box : reference.S) {
        for (int j = 0; j < 256; j += 2) {
            next();
            box[j] = left;
            box[j + 1] = right;
        }
    }
    return reference;
}

TEST(BlowfishSchedule, MatchesReferenceForEveryKeyLengthInUse) {
    // The 18 entries take 72 key bytes in all, so 72 is the one length here that is used once
    // without wrapping.
    for (const std::size_t keyLength : {1u, 5u, 16u, 32u, 48u, 72u}) {
        const auto key = RandomBytes(keyLength, 17 + keyLength);
        const BlowfishContext context = ContextFor(key);
        const BlowfishContext reference = ReferenceSchedule(key);
        EXPECT_EQ(0, std::memcmp(context.P, reference.P, sizeof context.P)) << "key length " << keyLength;
        EXPECT_EQ(0, std::memcmp(context.S, reference.S, sizeof context.S)) << "key length " << keyLength;
    }
}

TEST(BlowfishSchedule, KeyBytesAreTakenCyclically) {
    const auto key16 = RandomBytes(16, 21);
    std::vector<std::uint8_t> repeated;
    for (int copy = 0; copy < 3; ++copy) {
        repeated.insert(repeated.end(), key16.begin(), key16.end());
    }
    // 16 bytes used four and a half times equal 48 bytes of three copies used one and a half times.
    const BlowfishContext fromShort = ContextFor(key16);
    const BlowfishContext fromLong = ContextFor(repeated);
    // Only P is compared; both keys supply the same 72 bytes in the same order.
    EXPECT_EQ(0, std::memcmp(fromShort.P, fromLong.P, sizeof fromShort.P));

    // A 48-byte key wraps after P[11]: its first 24 bytes again feed P[12] to P[17].
    const auto key48 = RandomBytes(48, 22);
    std::vector<std::uint8_t> key72 = key48;
    // Writes out by hand the wrap that the 48-byte key goes through: 48 + 24 = 72 bytes.
    key72.insert(key72.end(), key48.begin(), key48.begin() + 24);
    const BlowfishContext from48 = ContextFor(key48);
    const BlowfishContext from72 = ContextFor(key72);
    EXPECT_EQ(0, std::memcmp(from48.P, from72.P, sizeof from48.P));

    std::vector<std::uint8_t> tailChanged = key72;
    // Byte 71 is the last one used, the lowest byte of the word for P[17] (4 * 17 + 3). Changing
    // one bit of it must alter P, which shows that the engine reads the key up to its end.
    tailChanged[71] ^= 1;
    EXPECT_NE(0, std::memcmp(from48.P, ContextFor(tailChanged).P, sizeof from48.P));
}

TEST(BlowfishCbcStep, ZeroChainEqualsBlockOperation) {
    const BlowfishContext context = ContextFor(RandomBytes(16, 31));
    const Block zeroChain{};
    for (const std::uint8_t direction : {0, 1}) {
        // The seed depends on the direction, so each pass works on a different block.
        Block viaStep = RandomBlock(40 + direction);
        Block viaBlock = viaStep;
        BlowfishCbcStep(context, zeroChain.data(), viaStep.data(), direction);
        BlowfishProcessBlock(context, viaBlock.data(), direction);
        EXPECT_EQ(viaStep, viaBlock);
    }
}

TEST(BlowfishCbcStep, ChainIsXoredBeforeEncryptingAndAfterDecrypting) {
    const BlowfishContext context = ContextFor(RandomBytes(32, 32));
    const Block chain = RandomBlock(50);
    const Block chainCopy = chain;
    const Block plain = RandomBlock(51);

    Block cipher = plain;
    BlowfishCbcStep(context, chain.data(), cipher.data(), 1);
    // Builds the expected ciphertext by hand: chain first, then the bare block operation.
    Block expected = plain;
    for (int k = 0; k < 8; ++k) {
        expected[k] ^= chain[k];
    }
    BlowfishProcessBlock(context, expected.data(), 1);
    EXPECT_EQ(cipher, expected);

    Block back = cipher;
    BlowfishCbcStep(context, chain.data(), back.data(), 0);
    EXPECT_EQ(back, plain);
    // The step only reads the chain, so code that processes several blocks has to move it on
    // itself.
    EXPECT_EQ(chain, chainCopy);
}

}  // namespace
}  // namespace veilscript
