/*
 * Checks the block compression functions under the hashes, below the level where messages are
 * padded and digests written out. For SHA-1 the tests pad messages themselves, run the blocks from
 * the standard starting state and compare with a reference digest, once for each value of the path
 * parameter. Where the accelerated code is built, the portable and accelerated functions are also
 * called directly on the same pseudo-random states and blocks and must end in the same state.
 * Those direct calls need a processor check first, because the instructions may not exist on the
 * machine.
 */
#include <array>
#include <cstring>

#include "hash/compress.h"
#include "hash/cpu_features.h"
#include "hash/sha1_compress.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

// Compression updates the state in place, so each test works on a copy and this value stays
// available for comparison.
constexpr std::array<std::uint32_t, 5> kSha1Initial = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                       0xC3D2E1F0};

// The message with its padding and big-endian bit length, as whole blocks.
Bytes Sha1Padded(const Bytes& message) {
    // Zeros run until 8 bytes are left in a block for the length. A 55-byte message needs none and
    // fills one block exactly; a 56-byte one has no room left after the 0x80 byte and grows to 128
    // bytes.
    Bytes padded = message;
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) {
        padded.push_back(0);
    }
    // Widened before the multiplication, so the bit count cannot overflow where std::size_t has 32
    // bits.
    const std::uint64_t bits = 8 * static_cast<std::uint64_t>(message.size());
    for (int i = 7; i >= 0; --i) {
        padded.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return padded;
}

// Digests are written with the most significant byte of a word first, so 0x67452301 becomes 67 45
// 23 01 whatever the byte order of the machine.
Bytes BigEndianWords(const std::array<std::uint32_t, 5>& words) {
    Bytes bytes;
    for (const auto word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

class Sha1CompressBlocksTest : public ShaPathTest {};

TEST_P(Sha1CompressBlocksTest, PaddedMessagesGiveTheDigest) {
    // The lengths sit around the padding limits: 55 and 119 just fit the length field into their
    // last block, 56 and 64 spill into another one, and 500 gives eight blocks.
    for (const std::size_t length : {0u, 3u, 55u, 56u, 64u, 119u, 500u}) {
        const Bytes message = RandomBytes(length, static_cast<std::uint32_t>(length) + 40);
        const Bytes padded = Sha1Padded(message);
        auto state = kSha1Initial;
        Sha1CompressBlocks(state.data(), padded.data(), padded.size() / 64);
        EXPECT_EQ(BigEndianWords(state), ReferenceHash(Algorithm::kSha1, message)) << "length " << length;
    }
}

// The state is all that passes from one block to the next, so splitting a run of blocks must not
// change the result. The blocks are not a padded message, as no digest is wanted here.
TEST_P(Sha1CompressBlocksTest, BlocksOneAtATimeEqualAllAtOnce) {
    const Bytes blocks = RandomBytes(64 * 7, 41);
    auto together = kSha1Initial;
    Sha1CompressBlocks(together.data(), blocks.data(), 7);
    auto singly = kSha1Initial;
    for (int i = 0; i < 7; ++i) {
        Sha1CompressBlocks(singly.data(), blocks.data() + 64 * i, 1);
    }
    EXPECT_EQ(together, singly);
    // Without this, a function that did nothing would pass, since both states would still be
    // equal.
    EXPECT_NE(together, kSha1Initial);
}

TEST_P(Sha1CompressBlocksTest, NoBlocksLeavesTheStateAlone) {
    auto state = kSha1Initial;
    // With a count of zero the block pointer must not be read, so null is allowed.
    Sha1CompressBlocks(state.data(), nullptr, 0);
    EXPECT_EQ(state, kSha1Initial);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha1CompressBlocksTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Extensions" : "Portable"; });

#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
// Straight comparisons of the two compressions from arbitrary chaining values, which the digest
// tests reach only through earlier blocks.
class CompressionPathsAgreeTest : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, which matters because the bodies call the
    // extension code directly and would hit an illegal instruction on a processor without it.
    void SetUp() override {
        if (!hash_detail::ProcessorHasShaExtensions()) {
            GTEST_SKIP() << "this processor has no SHA extensions";
        }
    }
};

TEST_F(CompressionPathsAgreeTest, Sha1) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const Bytes stateBytes = RandomBytes(20, seed);
        // Cycles through runs of 1 to 4 blocks, so the carrying of state between blocks inside one
        // call is compared too.
        const std::size_t count = 1 + seed % 4;
        const Bytes blocks = RandomBytes(64 * count, seed + 1000);
        std::uint32_t portable[5];
        // The words take the byte order of the machine, which does no harm: the state is arbitrary
        // and both paths start from the same copy.
        std::memcpy(portable, stateBytes.data(), sizeof portable);
        std::uint32_t extensions[5];
        std::memcpy(extensions, portable, sizeof portable);
        hash_detail::Sha1CompressPortable(portable, blocks.data(), count);
        hash_detail::Sha1CompressShaExtensions(extensions, blocks.data(), count);
        ASSERT_EQ(std::memcmp(portable, extensions, sizeof portable), 0) << "seed " << seed;
    }
}

TEST_F(CompressionPathsAgreeTest, Sha256) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const Bytes stateBytes = RandomBytes(32, seed);
        const std::size_t count = 1 + seed % 4;
        const Bytes blocks = RandomBytes(64 * count, seed + 2000);
        std::uint32_t portable[8];
        std::memcpy(portable, stateBytes.data(), sizeof portable);
        std::uint32_t extensions[8];
        std::memcpy(extensions, portable, sizeof portable);
        hash_detail::Sha256CompressPortable(portable, blocks.data(), count);
        hash_detail::Sha256CompressShaExtensions(extensions, blocks.data(), count);
        ASSERT_EQ(std::memcmp(portable, extensions, sizeof portable), 0) << "seed " << seed;
    }
}

// Has its own check because this path needs AVX2 and BMI2, which a processor may have without the
// SHA extensions, or the other way round. The state is eight 64-bit words and a block 128 bytes,
// twice the sizes for SHA-256.
TEST(Sha512CompressionPathsAgreeTest, FromArbitraryStates) {
    if (!hash_detail::ProcessorHasAvx2Bmi2()) {
        GTEST_SKIP() << "this processor has no AVX2 and BMI2";
    }
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const Bytes stateBytes = RandomBytes(64, seed);
        const std::size_t count = 1 + seed % 4;
        const Bytes blocks = RandomBytes(128 * count, seed + 3000);
        std::uint64_t portable[8];
        std::memcpy(portable, stateBytes.data(), sizeof portable);
        std::uint64_t vector[8];
        std::memcpy(vector, portable, sizeof portable);
        hash_detail::Sha512CompressPortable(portable, blocks.data(), count);
        hash_detail::Sha512CompressAvx2(vector, blocks.data(), count);
        ASSERT_EQ(std::memcmp(portable, vector, sizeof portable), 0) << "seed " << seed;
    }
}
#endif

}  // namespace
}  // namespace veilscript::test
