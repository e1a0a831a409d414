// The derivation's closing loop keeps one padded block in place; it must give exactly what
// hashing each pass's 52-byte message from scratch gives.

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "hash/cpu_features.h"
#include "hash/sha384.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

class Sha384ChainTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The skip returns from SetUp, so the fast path is not requested on a processor that
        // cannot run it.
        if (GetParam() && !ProcessorHasFastPath(Algorithm::kSha384)) GTEST_SKIP() << "no AVX2/BMI2";
        SetShaExtensionsEnabled(GetParam());
    }
    void TearDown() override { SetShaExtensionsEnabled(true); }
};

// The slow equivalent of the chain: the 48-byte value is followed by the pass number, counted from
// 1, in four bytes with the lowest first. Pass 256 therefore appends 00 01 00 00. Zero passes
// return the value unchanged.
Bytes ChainedByReference(Bytes value, std::uint32_t passes) {
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        Bytes message = value;
        for (int b = 0; b < 4; ++b) message.push_back(static_cast<std::uint8_t>(pass >> (8 * b)));
        value = ReferenceHash(Algorithm::kSha384, message);
    }
    return value;
}

TEST_P(Sha384ChainTest, EqualsHashingEachPassFromScratch) {
    ASSERT_EQ(FastPathActive(Algorithm::kSha384), GetParam());
    // Covers no pass at all and the step from 255 to 256, where the pass number first reaches its
    // second byte.
    for (const std::uint32_t passes : {0u, 1u, 2u, 3u, 255u, 256u, 257u, 1000u}) {
        const Bytes start = RandomBytes(kSha384DigestSize, passes + 7);
        // The chain overwrites its argument, so the start value is kept for the reference.
        Bytes value = start;
        Sha384ChainPasses(value.data(), passes);
        EXPECT_EQ(ToHex(value), ToHex(ChainedByReference(start, passes))) << passes << " passes";
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha384ChainTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Vector") : std::string("Portable");
                         });

}  // namespace
}  // namespace veilscript::test
