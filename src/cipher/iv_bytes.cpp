#include "cipher/iv_bytes.h"

#include <unistd.h>

#include <cstddef>

#include "keys/random_pool.h"
#include "system/entropy_snapshot.h"

namespace veilscript {

namespace {

static_assert(kEntropySnapshotSize == kIvSeedSize, "the snapshot is the whole seed");

struct PartShape {
    int length;
    int parts;
    std::int32_t shuffles;
    std::int32_t lastShuffles;
};

constexpr PartShape ShapeOf(IvKind kind) {
    return kind == IvKind::Aes ? PartShape{16, 1, 512, 2048} : PartShape{4, 2, 256, 1024};
}

std::uint8_t LowByte(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::uint8_t TwoByteDraws(RandomPool& random) {
    const std::uint8_t x = LowByte(RandomRange(random, 0, 255));
    const std::uint8_t y = LowByte(RandomRange(random, 0, 255));
    return x ^ y;
}

void StirPart(RandomPool& random, const PartShape& shape, std::uint8_t* part) {
    const auto high = static_cast<std::uint32_t>(shape.length - 1);
    for (int j = 0; j < shape.length; ++j) {
        part[j] = static_cast<std::uint8_t>(j);
    }
    RandomShuffle(random, part, high, shape.shuffles);
    for (int j = 0; j < shape.length; ++j) {
        part[j] ^= LowByte(RandomRange(random, 0, high));
    }
    RandomShuffle(random, part, high, shape.shuffles);
    for (int j = 0; j < shape.length; ++j) {
        part[j] ^= LowByte(RandomRange(random, 0, 255));
    }
    RandomShuffle(random, part, high, shape.shuffles);
    for (int j = 0; j < shape.length; ++j) {
        part[j] ^= TwoByteDraws(random);
    }
    RandomShuffle(random, part, high, shape.shuffles);
    // The mirror byte is read as it stands at this moment, so past the middle it is a byte
    // already rewritten by this same pass.
    for (int j = 0; j < shape.length; ++j) {
        const std::uint8_t drawn = TwoByteDraws(random);
        part[j] = drawn ^ part[high - j];
    }
    RandomShuffle(random, part, high, shape.lastShuffles);
}

// getentropy reads the kernel's generator on Linux and crypto.getRandomValues in a browser.
bool ReadKernelRandomness(std::uint8_t* bytes, std::size_t count) { return getentropy(bytes, count) == 0; }

// Snapshots taken within the same millisecond can coincide on Linux, where several of the
// machine probes have nothing to report; system randomness keeps the IV from repeating then.
void MixSystemRandomness(SystemRandomReader readSystemRandomness, std::uint8_t* seed) {
    static_assert(kIvSeedSize <= 256, "getentropy hands out at most 256 bytes per call");
    std::uint8_t extra[kIvSeedSize] = {};
    if (!readSystemRandomness(extra, sizeof extra)) {
        return;  // the snapshot alone still seeds the generator
    }
    for (int k = 0; k < kIvSeedSize; ++k) {
        seed[k] ^= extra[k];
    }
}

}  // namespace

void StirIvBytesFromSeed(IvKind kind, const std::uint8_t* seed, std::uint8_t* iv) {
    const PartShape shape = ShapeOf(kind);
    RandomPool random;
    RandomSeed(random, nullptr, 0);
    RandomSeed(random, seed, kIvSeedSize);
    for (int part = 0; part < shape.parts; ++part) {
        StirPart(random, shape, iv + part * shape.length);
    }
    RandomWipe(random);
}

void StirIvBytesFromSources(IvKind kind, const std::array<std::uint8_t, kIvSeedSize>& snapshot,
                            SystemRandomReader readSystemRandomness, std::uint8_t* iv) {
    auto seed = snapshot;
    MixSystemRandomness(readSystemRandomness, seed.data());
    StirIvBytesFromSeed(kind, seed.data(), iv);
}

void StirIvBytes(IvKind kind, std::uint8_t* iv) {
    StirIvBytesFromSources(kind, EntropySnapshot(), ReadKernelRandomness, iv);
}

}  // namespace veilscript
