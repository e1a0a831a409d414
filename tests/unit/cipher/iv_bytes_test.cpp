#include "cipher/iv_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

namespace veilscript {
namespace {

std::array<std::uint8_t, kIvSeedSize> AscendingSeed() {
    std::array<std::uint8_t, kIvSeedSize> seed{};
    for (int k = 0; k < kIvSeedSize; ++k) {
        seed[k] = static_cast<std::uint8_t>(k);
    }
    return seed;
}

std::vector<std::uint8_t> IvFromSeed(IvKind kind, const std::uint8_t* seed) {
    std::vector<std::uint8_t> iv(IvLength(kind));
    StirIvBytesFromSeed(kind, seed, iv.data());
    return iv;
}

struct PinnedIv {
    const char* name;
    IvKind kind;
    bool ascendingSeed;  // else the all-zero seed
    std::vector<std::uint8_t> expected;
};

void PrintTo(const PinnedIv& pinned, std::ostream* out) { *out << pinned.name; }

// Expected bytes come from a separate model of the generator (Python, hashlib SHA-1 and exact
// rational rounding), itself checked against the generator's published first draws. They pin the
// draw structure: the AES IV is one part of 16, the Blowfish IV two parts of 4 drawn one after
// the other from a single seeding.
class PinnedIvTest : public testing::TestWithParam<PinnedIv> {};

TEST_P(PinnedIvTest, MatchesIndependentModel) {
    const PinnedIv& pinned = GetParam();
    std::array<std::uint8_t, kIvSeedSize> seed{};
    if (pinned.ascendingSeed) {
        seed = AscendingSeed();
    }
    EXPECT_EQ(IvFromSeed(pinned.kind, seed.data()), pinned.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FixedSeeds, PinnedIvTest,
    testing::Values(
        PinnedIv{
            "AesAscending",
            IvKind::Aes,
            true,
            {0xac, 0xe0, 0xe6, 0xb6, 0xfc, 0x0c, 0x97, 0xdf, 0x2c, 0xe0, 0x93, 0x41, 0xcb, 0x8d, 0xd7, 0x2a}},
        PinnedIv{
            "BlowfishAscending", IvKind::Blowfish, true, {0x55, 0xbc, 0xb8, 0xc0, 0x1a, 0x6f, 0xaa, 0x7f}},
        PinnedIv{
            "AesZero",
            IvKind::Aes,
            false,
            {0x91, 0x8b, 0xe8, 0x6b, 0x56, 0xd7, 0x6a, 0x8a, 0x31, 0xf6, 0x91, 0x6c, 0x79, 0x11, 0x1f, 0x45}},
        PinnedIv{"BlowfishZero", IvKind::Blowfish, false, {0x49, 0x46, 0x04, 0xe2, 0x08, 0x10, 0x39, 0x0b}}),
    [](const testing::TestParamInfo<PinnedIv>& info) { return info.param.name; });

TEST(StirIvBytes, EverySeedByteCounts) {
    const auto seed = AscendingSeed();
    for (const IvKind kind : {IvKind::Aes, IvKind::Blowfish}) {
        const auto reference = IvFromSeed(kind, seed.data());
        for (const int position : {0, 63, 127}) {
            auto changed = seed;
            changed[position] ^= 0x80;
            EXPECT_NE(IvFromSeed(kind, changed.data()), reference) << "seed byte " << position;
        }
    }
}

TEST(StirIvBytes, SuccessiveCallsDiffer) {
    for (const IvKind kind : {IvKind::Aes, IvKind::Blowfish}) {
        std::vector<std::uint8_t> first(IvLength(kind));
        std::vector<std::uint8_t> second(IvLength(kind));
        StirIvBytes(kind, first.data());
        StirIvBytes(kind, second.data());
        EXPECT_NE(first, second);
    }
}

// Stand-ins for the kernel's generator: a pattern given by the first byte, and none at all.
template <std::uint8_t kFirst>
bool PatternRandomness(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<std::uint8_t>(kFirst + 37 * k);
    return true;
}

bool NoRandomness(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) bytes[k] = 0xA5;  // what a failed read leaves is not used
    return false;
}

std::size_t requestedRandomBytes = 0;

bool CountingRandomness(std::uint8_t* bytes, std::size_t count) {
    requestedRandomBytes = count;
    return PatternRandomness<1>(bytes, count);
}

// Two IVs stirred within the same millisecond may see the same snapshot: the kernel's bytes, all
// 128 of them mixed into the seed, are what keeps them apart. Without any, the snapshot alone
// seeds the generator.
TEST(StirIvBytes, KernelRandomnessChangesTheIvOfTheSameSnapshot) {
    const auto snapshot = AscendingSeed();
    for (const IvKind kind : {IvKind::Aes, IvKind::Blowfish}) {
        std::vector<std::uint8_t> first(IvLength(kind)), second(IvLength(kind)), none(IvLength(kind));
        StirIvBytesFromSources(kind, snapshot, PatternRandomness<1>, first.data());
        StirIvBytesFromSources(kind, snapshot, PatternRandomness<2>, second.data());
        StirIvBytesFromSources(kind, snapshot, NoRandomness, none.data());
        EXPECT_NE(first, second);
        EXPECT_EQ(none, IvFromSeed(kind, snapshot.data()));

        auto mixed = snapshot;
        PatternRandomness<1>(mixed.data(), mixed.size());
        for (int k = 0; k < kIvSeedSize; ++k) mixed[k] ^= snapshot[k];
        EXPECT_EQ(first, IvFromSeed(kind, mixed.data()));

        requestedRandomBytes = 0;
        std::vector<std::uint8_t> counted(IvLength(kind));
        StirIvBytesFromSources(kind, snapshot, CountingRandomness, counted.data());
        EXPECT_EQ(requestedRandomBytes, static_cast<std::size_t>(kIvSeedSize));
    }
}

}  // namespace
}  // namespace veilscript
