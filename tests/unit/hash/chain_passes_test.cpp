// The derivation's closing loops keep one padded block in place (and on the fast paths the whole
// chain in registers); each must give exactly what hashing each pass's message from scratch
// gives, the message being the previous value followed by the pass number.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "hash/cpu_features.h"
#include "hash/md5.h"
#include "hash/sha256.h"
#include "hash/sha384.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

struct ChainCase {
    const char* name;
    Algorithm algorithm;
    std::size_t size;
    void (*chain)(std::uint8_t* value, std::uint32_t passes);
};

const ChainCase kChains[] = {
    {"Md5", Algorithm::kMd5, kMd5DigestSize, Md5ChainPasses},
    {"Sha256", Algorithm::kSha256, kSha256DigestSize, Sha256ChainPasses},
    {"Sha384", Algorithm::kSha384, kSha384DigestSize, Sha384ChainPasses},
};

class ChainPassesTest : public testing::TestWithParam<std::tuple<ChainCase, bool>> {
protected:
    void SetUp() override {
        const auto& [chain, fast] = GetParam();
        if (fast && !ProcessorHasFastPath(chain.algorithm)) GTEST_SKIP() << "no fast path for this hash here";
        SetShaExtensionsEnabled(fast);
    }
    void TearDown() override { SetShaExtensionsEnabled(true); }
};

Bytes ChainedByReference(Algorithm algorithm, Bytes value, std::uint32_t passes) {
    for (std::uint32_t pass = 1; pass <= passes; ++pass) {
        Bytes message = value;
        for (int b = 0; b < 4; ++b) message.push_back(static_cast<std::uint8_t>(pass >> (8 * b)));
        value = ReferenceHash(algorithm, message);
    }
    return value;
}

TEST_P(ChainPassesTest, EqualsHashingEachPassFromScratch) {
    const auto& [chain, fast] = GetParam();
    ASSERT_EQ(FastPathActive(chain.algorithm), fast);
    // Pass numbers beyond one byte change the higher bytes of the pass word too.
    for (const std::uint32_t passes : {0u, 1u, 2u, 3u, 255u, 256u, 257u, 1000u, 70000u}) {
        const Bytes start = RandomBytes(chain.size, passes + 7);
        Bytes value = start;
        chain.chain(value.data(), passes);
        EXPECT_EQ(ToHex(value), ToHex(ChainedByReference(chain.algorithm, start, passes)))
            << passes << " passes";
    }
}

// MD5 has one path only.
std::vector<std::tuple<ChainCase, bool>> EveryPath() {
    std::vector<std::tuple<ChainCase, bool>> paths;
    for (const ChainCase& chain : kChains) {
        paths.emplace_back(chain, false);
        if (chain.algorithm != Algorithm::kMd5) {
            paths.emplace_back(chain, true);
        }
    }
    return paths;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ChainPassesTest, testing::ValuesIn(EveryPath()), [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Fast" : "Portable");
});

}  // namespace
}  // namespace veilscript::test
