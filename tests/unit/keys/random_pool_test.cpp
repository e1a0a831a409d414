#include "keys/random_pool.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "hash/cpu_features.h"
#include "hash/secure_zero.h"
#include "hash/sha1_schedule.h"
#include "keys/pool_draw_scheduled.h"
#include "keys/random_pool_steps.h"

namespace veilscript {
namespace {

// The last counter value before the wrap, and also the largest 32-bit draw, the one that lands a
// range one past its upper end.
constexpr std::uint32_t kWordMax = 4294967295u;

// An empty vector passes length 0, which gives the same stream as seeding with a null pointer and
// length 0.
RandomPool SeededWith(const std::vector<std::uint8_t>& seed) {
    RandomPool random;
    std::memset(&random, 0xA5, sizeof random);  // seeding must not depend on earlier content
    RandomSeed(random, seed.data(), static_cast<std::int32_t>(seed.size()));
    return random;
}

RandomPool SeededWithAbc() { return SeededWith({'a', 'b', 'c'}); }

// Draws through RandomByte one byte at a time, which makes it the unbatched reference for
// DrawBytes. The record moves on by count draws even where a caller drops the result.
std::vector<std::uint8_t> Bytes(RandomPool& random, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (auto& b : bytes) {
        b = RandomByte(random);
    }
    return bytes;
}

// Compares the raw bytes of both records, so pool, counter, digest and hashState must all agree,
// not just the bytes drawn so far.
bool SameState(const RandomPool& a, const RandomPool& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool AllZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// The byte step written out plainly over OpenSSL's SHA-1, as the model of one output byte.
struct ModelStep {
    std::array<std::uint8_t, 20> digest;
    std::array<std::uint8_t, kRandomPoolSize> pool;
    std::uint32_t counter;
    std::uint8_t output;
};

// Works out the next draw without advancing the record, so it has to run before the real draw. An
// OpenSSL failure is reported with EXPECT_EQ because ASSERT_EQ can't be used in a function that
// returns a value.
ModelStep ModelByte(const RandomPool& before) {
    std::uint8_t message[4 + kRandomPoolSize];
    // The counter goes in low byte first whatever the machine's byte order: 0x01020304 becomes 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) {
        message[i] = static_cast<std::uint8_t>(before.counter >> (8 * i));
    }
    std::memcpy(message + 4, before.pool, kRandomPoolSize);
    ModelStep step{};
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(message, sizeof message, step.digest.data(), &length, EVP_sha1(), nullptr), 1);
    std::memcpy(step.pool.data(), before.pool, kRandomPoolSize);
    // The pool changes after the hash, at the position the old counter picks: counter 130 changes
    // pool byte 130 % 128 = 2. Digest byte 0 goes into the pool and byte 1 goes out, so the output
    // is not the value mixed in.
    step.pool[before.counter % kRandomPoolSize] ^= step.digest[0];
    step.counter = before.counter == kWordMax ? 1 : before.counter + 1;
    step.output = step.digest[1];
    return step;
}

// Predicts first, since RandomByte overwrites the state the prediction needs. A failed ASSERT
// leaves only this helper, so a caller's loop goes on with the next byte.
void ExpectByteFollowsModel(RandomPool& random) {
    const ModelStep expected = ModelByte(random);
    ASSERT_EQ(RandomByte(random), expected.output);
    ASSERT_EQ(0, std::memcmp(random.digest, expected.digest.data(), 20));
    ASSERT_EQ(0, std::memcmp(random.pool, expected.pool.data(), kRandomPoolSize));
    ASSERT_EQ(random.counter, expected.counter);
    ASSERT_TRUE(AllZero(&random.hashState, sizeof random.hashState));
}

TEST(RandomPool, KnownStreamAfterSeedingWithAbc) {
    RandomPool random = SeededWithAbc();
    // Fixed output pins the stream itself, apart from any model. SeedingDropsBytesDrawnAhead
    // expects the same eight bytes.
    EXPECT_EQ(Bytes(random, 8), (std::vector<std::uint8_t>{189, 161, 10, 194, 224, 24, 228, 105}));
}

TEST(RandomPool, KnownStreamAfterEmptySeed) {
    RandomPool random;
    // The null pointer is allowed because the length is 0. The pool then starts as zeros, and the
    // stream still varies because the counter and the bytes mixed back change the hash input.
    RandomSeed(random, nullptr, 0);
    EXPECT_EQ(Bytes(random, 8), (std::vector<std::uint8_t>{102, 138, 10, 171, 200, 189, 252, 116}));
}

TEST(RandomPool, KnownWordAndRangesAfterSeedingWithAbc) {
    RandomPool forWord = SeededWithAbc();
    // Follows from the known stream: 189^161 = 28, 10^194 = 200, 224^24 = 248 and 228^105 = 141,
    // and 28 + 200·2^8 + 248·2^16 + 141·2^24 = 2381891612.
    EXPECT_EQ(RandomWord32(forWord), 2381891612u);

    RandomPool forRanges = SeededWithAbc();
    std::vector<std::uint32_t> ranges;
    for (int n = 0; n < 4; ++n) {
        // Each range takes one word of eight bytes. The first result is 141, the top byte of the
        // word checked above, as scaling to 256 values keeps the highest bits.
        ranges.push_back(RandomRange(forRanges, 0, 255));
    }
    EXPECT_EQ(ranges, (std::vector<std::uint32_t>{141, 99, 62, 109}));
}

// The byte path has a SHA-extension form and a portable one; both must give the same stream.
class RandomPoolPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { SetShaExtensionsEnabled(GetParam()); }
    // The switch outlives the test, so it is turned back on; otherwise the portable run would
    // leave later tests in this process on that path.
    void TearDown() override { SetShaExtensionsEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(BothPaths, RandomPoolPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ShaExtensions" : "Portable"; });

TEST_P(RandomPoolPaths, EveryByteFollowsTheHashOfCounterAndPool) {
    RandomPool random = SeededWith({1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int n = 0; n < 600; ++n) {  // several trips round the pool
        ExpectByteFollowsModel(random);
    }
}

TEST_P(RandomPoolPaths, BatchedDrawsFollowTheModel) {
    RandomPool batched = SeededWith({'b', 'a', 't', 'c', 'h'});
    // The copy includes hashState, which the model leaves alone. The final SameState therefore
    // also requires the batch to leave hashState as seeding left it, all zeros.
    RandomPool model = batched;
    std::vector<std::uint8_t> got(1000);
    pool_detail::DrawBytes(batched, got.data(), got.size());
    for (const std::uint8_t byte : got) {
        const ModelStep step = ModelByte(model);
        ASSERT_EQ(byte, step.output);
        // ModelByte does not advance its argument, so the step is written back by hand; without
        // this each round would predict the first byte again.
        std::memcpy(model.pool, step.pool.data(), kRandomPoolSize);
        std::memcpy(model.digest, step.digest.data(), 20);
        model.counter = step.counter;
    }
    EXPECT_TRUE(SameState(batched, model));
}

TEST_P(RandomPoolPaths, BatchedDrawsLeaveTheSameRecordAsSingleBytes) {
    RandomPool single = SeededWithAbc();
    RandomPool batched = SeededWithAbc();
    // Both records carry on from call to call, so the batches start at counters 0, 1, 3, 10, 18,
    // 79 and 207, and some of them run past the end of the pool.
    for (const std::size_t count : {1u, 2u, 7u, 8u, 61u, 128u, 300u}) {
        const auto expected = Bytes(single, static_cast<int>(count));
        std::vector<std::uint8_t> got(count);
        pool_detail::DrawBytes(batched, got.data(), count);
        ASSERT_EQ(got, expected) << count;
        ASSERT_TRUE(SameState(single, batched)) << count;
    }
}

// The generator as plainly as it can be written: one draw at a time, a fresh SHA-1 of
// (counter, pool) each, over OpenSSL's SHA-1.
struct PlainGenerator {
    std::array<std::uint8_t, kRandomPoolSize> pool{};
    std::uint32_t counter = 0;
    std::array<std::uint8_t, 20> digest{};

    // Unlike ModelByte this advances its own state, so successive calls give the stream. The pool
    // byte is picked before the counter moves on; in the other order each feedback would land one
    // position too far.
    std::uint8_t Next() {
        std::uint8_t message[4 + kRandomPoolSize];
        for (int i = 0; i < 4; ++i) {
            message[i] = static_cast<std::uint8_t>(counter >> (8 * i));
        }
        std::memcpy(message + 4, pool.data(), kRandomPoolSize);
        unsigned int length = 0;
        EXPECT_EQ(EVP_Digest(message, sizeof message, digest.data(), &length, EVP_sha1(), nullptr), 1);
        pool[counter % kRandomPoolSize] ^= digest[0];
        counter = counter == kWordMax ? 1 : counter + 1;
        return digest[1];
    }
};

// Random seeds, random starting counters (some just below the wrap) and calls of random sizes,
// so that every pool position, and with it every way the byte path hashes ahead, comes up many
// times, also across the edges of calls.
TEST_P(RandomPoolPaths, RandomSeedsFollowThePlainGenerator) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<int> seedLength(0, 300);
    std::uniform_int_distribution<std::size_t> callSize(1, 200);
    constexpr int kSeeds = 2000;
    constexpr std::size_t kBytesPerSeed = 700;  // more than five trips round the pool
    for (int s = 0; s < kSeeds; ++s) {
        std::vector<std::uint8_t> seed(static_cast<std::size_t>(seedLength(random)));
        for (auto& b : seed) {
            b = static_cast<std::uint8_t>(byteValue(random));
        }
        RandomPool ours = SeededWith(seed);
        // Counters set by hand reach states that seeding does not give. With kWordMax − k, where k
        // is 1 to 200, draw k + 1 uses 4294967295 and wraps to 1, well within the 700 bytes.
        if (s % 10 == 0) {
            ours.counter = kWordMax - static_cast<std::uint32_t>(callSize(random));
        } else if (s % 10 == 1) {
            ours.counter = static_cast<std::uint32_t>(random());
        }
        // Takes over pool and counter; its digest may start as zeros because a draw writes the
        // digest without reading the old one.
        PlainGenerator plain;
        std::memcpy(plain.pool.data(), ours.pool, kRandomPoolSize);
        plain.counter = ours.counter;

        std::vector<std::uint8_t> got(kBytesPerSeed);
        // Cuts the bytes into calls of random size, the last one shortened to what remains. Size 1
        // goes through RandomByte, so single and batched draws mix on one record and each must
        // leave a state the other can continue from.
        for (std::size_t done = 0; done < got.size();) {
            const std::size_t size = std::min(callSize(random), got.size() - done);
            if (size == 1) {
                got[done] = RandomByte(ours);
            } else {
                pool_detail::DrawBytes(ours, got.data() + done, size);
            }
            done += size;
        }
        for (std::size_t n = 0; n < got.size(); ++n) {
            ASSERT_EQ(got[n], plain.Next()) << "seed " << s << ", byte " << n;
        }
        ASSERT_EQ(0, std::memcmp(ours.pool, plain.pool.data(), kRandomPoolSize)) << "seed " << s;
        ASSERT_EQ(ours.counter, plain.counter) << "seed " << s;
        ASSERT_EQ(0, std::memcmp(ours.digest, plain.digest.data(), 20)) << "seed " << s;
    }
}

TEST(RandomPool, CounterCountsDrawsAndWrapsToOne) {
    RandomPool random = SeededWithAbc();
    EXPECT_EQ(random.counter, 0u);
    Bytes(random, 5);
    EXPECT_EQ(random.counter, 5u);
    // A word takes eight byte draws, hence 5 + 8 = 13.
    RandomWord32(random);
    EXPECT_EQ(random.counter, 13u);

    random.counter = kWordMax;
    ExpectByteFollowsModel(random);  // pool byte 127 takes the digest, then the counter skips 0
    EXPECT_EQ(random.counter, 1u);
}

TEST(RandomPool, SeedingFoldsLongSeedsOntoThePool) {
    std::vector<std::uint8_t> longSeed(300);
    std::mt19937 engine(9);
    for (auto& b : longSeed) {
        b = static_cast<std::uint8_t>(engine());
    }
    std::vector<std::uint8_t> folded(kRandomPoolSize, 0);
    for (std::size_t i = 0; i < longSeed.size(); ++i) {
        // Seed byte i is XORed onto pool position i % 128, so of 300 bytes positions 0 to 43
        // collect three each and the others two.
        folded[i % kRandomPoolSize] ^= longSeed[i];
    }
    RandomPool fromLong = SeededWith(longSeed);
    RandomPool fromFolded = SeededWith(folded);
    EXPECT_TRUE(SameState(fromLong, fromFolded));
    EXPECT_EQ(fromLong.counter, 0u);
}

TEST(RandomPool, EqualHalvesFoldToTheEmptySeed) {
    std::vector<std::uint8_t> seed(256);
    for (std::size_t i = 0; i < 128; ++i) {
        // Each byte meets its equal 128 places on, and x ^ x = 0, so the folded pool is all zeros,
        // just as with no seed.
        seed[i] = seed[i + 128] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    RandomPool halves = SeededWith(seed);
    RandomPool empty;
    RandomSeed(empty, nullptr, 0);
    EXPECT_TRUE(SameState(halves, empty));
    EXPECT_EQ(Bytes(halves, 64), Bytes(empty, 64));
}

// If seeding XORed onto the old pool or kept the counter, the 1000 draws would show in the final
// record. Length 0 is a real seed here, in contrast to a negative length, which leaves the record
// alone.
TEST(RandomPool, ReseedingForgetsEverythingBefore) {
    RandomPool random = SeededWith({9, 9, 9});
    Bytes(random, 1000);
    RandomSeed(random, nullptr, 0);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    RandomSeed(random, abc, 3);
    RandomPool fresh = SeededWithAbc();
    EXPECT_TRUE(SameState(random, fresh));
}

// After three draws the counter is 3, so a call that reset the record before looking at the length
// would be noticed.
TEST(RandomPool, NegativeSeedLengthChangesNothing) {
    RandomPool random = SeededWithAbc();
    Bytes(random, 3);
    const RandomPool before = random;
    const std::uint8_t data[] = {1, 2, 3};
    RandomSeed(random, data, -1);
    EXPECT_TRUE(SameState(random, before));
}

// SeededWith fills the record with 0xA5 first, so these zeros must come from RandomSeed. The
// whole-record comparisons of other tests rely on them.
TEST(RandomPool, SeededRecordHoldsACleanHashState) {
    RandomPool random = SeededWithAbc();
    EXPECT_TRUE(AllZero(&random.hashState, sizeof random.hashState));
}

TEST(RandomPool, WipeClearsPoolAndCounter) {
    RandomPool random = SeededWithAbc();
    // Makes the counter nonzero, so that its 0 afterwards is the work of the wipe.
    Bytes(random, 10);
    RandomWipe(random);
    EXPECT_TRUE(AllZero(random.pool, sizeof random.pool));
    EXPECT_EQ(random.counter, 0u);
}

TEST(RandomPool, WordXorsSuccessiveBytePairsLowByteFirst) {
    RandomPool forWords = SeededWith({42});
    RandomPool forBytes = SeededWith({42});
    for (int n = 0; n < 50; ++n) {
        // Both records advance eight draws per round; a word that took another number of bytes
        // would upset the following rounds.
        const auto b = Bytes(forBytes, 8);
        const std::uint32_t expected = std::uint32_t(b[0] ^ b[1]) | std::uint32_t(b[2] ^ b[3]) << 8 |
                                       std::uint32_t(b[4] ^ b[5]) << 16 | std::uint32_t(b[6] ^ b[7]) << 24;
        ASSERT_EQ(RandomWord32(forWords), expected);
    }
}

TEST(RandomPool, RangeMapsTheNextWord) {
    RandomPool forRanges = SeededWith({7, 7});
    RandomPool forWords = SeededWith({7, 7});
    const std::uint32_t bounds[][2] = {{0, 255}, {1, 8},     {128, 255},  {0, 127},
                                       {5, 5},   {0, 49151}, {100, 70000}};
    for (int round = 0; round < 20; ++round) {
        for (const auto& bound : bounds) {
            const std::uint32_t got = RandomRange(forRanges, bound[0], bound[1]);
            // A range must use exactly one word, even for {5, 5}, which has a single value to
            // give; otherwise the two records would drift apart.
            ASSERT_EQ(got, RangeFromWord(RandomWord32(forWords), bound[0], bound[1]));
            ASSERT_GE(got, bound[0]);
            // The limit is one above the bound because the draw 4294967295 gives high + 1, which
            // code that indexes with the result has to handle.
            ASSERT_LE(got, bound[1] + 1);
        }
    }
}

// Two records from one seed: one runs the operation, the other makes the draws it should make;
// equal records afterwards mean the same number of bytes was drawn.
class ShuffleDraws : public ::testing::Test {
protected:
    RandomPool stirring_ = SeededWith({'s', 't', 'i', 'r'});
    RandomPool twin_ = SeededWith({'s', 't', 'i', 'r'});
    std::array<std::uint8_t, 16> buffer_ = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

TEST_F(ShuffleDraws, CountZeroMakesOneExchangePerByte) {
    // The third argument is the last index, not the size. Count 0 asks for one step per byte, so
    // 16 steps draw 32 ranges, or 256 bytes.
    RandomShuffle(stirring_, buffer_.data(), 15, 0);
    std::array<std::uint8_t, 16> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int step = 0; step < 16; ++step) {
        // Two statements fix the order of the draws; as arguments of one call their order would be
        // unspecified.
        const std::uint32_t i = RandomRange(twin_, 0, 15);
        const std::uint32_t j = RandomRange(twin_, 0, 15);
        std::swap(expected[i], expected[j]);
    }
    EXPECT_TRUE(SameState(stirring_, twin_));
    EXPECT_EQ(buffer_, expected);
}

TEST_F(ShuffleDraws, NegativeCountDrawsNothing) {
    const auto original = buffer_;
    // A negative count must return before the first draw, whereas 0 means a full pass.
    RandomShuffle(stirring_, buffer_.data(), 15, -3);
    RandomShuffleXor(stirring_, buffer_.data(), 15, -1);
    EXPECT_TRUE(SameState(stirring_, twin_));
    EXPECT_EQ(buffer_, original);
}

TEST_F(ShuffleDraws, XorStepDrawsSixRangesInOrder) {
    RandomShuffleXor(stirring_, buffer_.data(), 15, 1);
    std::array<std::uint8_t, 16> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::uint32_t i = RandomRange(twin_, 0, 15);
    const std::uint32_t j = RandomRange(twin_, 0, 15);
    std::swap(expected[i], expected[j]);
    // Both positions are drawn before either XOR value. If k and l are equal, both values land on
    // the same byte.
    const std::uint32_t k = RandomRange(twin_, 0, 15);
    const std::uint32_t l = RandomRange(twin_, 0, 15);
    expected[k] ^= static_cast<std::uint8_t>(RandomRange(twin_, 0, 255));
    expected[l] ^= static_cast<std::uint8_t>(RandomRange(twin_, 0, 255));
    EXPECT_TRUE(SameState(stirring_, twin_));
    EXPECT_EQ(buffer_, expected);
}

TEST_F(ShuffleDraws, XorCountZeroMakesOneStepPerByte) {
    RandomShuffleXor(stirring_, buffer_.data(), 15, 0);
    for (int draw = 0; draw < 16 * 6; ++draw) {
        // A range takes eight bytes whatever its bounds, so calls with 0 to 15 can stand in for
        // the 0 to 255 draws of a step. Only the amount drawn is checked, not the buffer.
        RandomRange(twin_, 0, 15);
    }
    EXPECT_TRUE(SameState(stirring_, twin_));
}

TEST_F(ShuffleDraws, ShuffleOnlyPermutes) {
    std::vector<std::uint8_t> big(4096);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i);
    }
    const auto original = big;
    RandomShuffle(stirring_, big.data(), static_cast<std::uint32_t>(big.size() - 1), 500);
    EXPECT_NE(big, original);
    // Sorting both sides compares them as multisets: each byte value occurs 16 times in 4096
    // bytes, and exchanges can't change that.
    auto sorted = original;
    std::sort(sorted.begin(), sorted.end());
    std::sort(big.begin(), big.end());
    EXPECT_EQ(big, sorted);
}

TEST(BufferedGenerator, HandsOutTheSameStreamInAnyPieces) {
    RandomPool plain = SeededWith({});
    RandomPool behind;
    pool_detail::BufferedGenerator<pool_detail::PoolGenerator> buffered{behind};
    pool_detail::Seed(buffered, nullptr, 0);
    // The wrapper may have drawn ahead on the record behind it, so the bytes are compared and not
    // the records. Short and long pieces make kept and fresh bytes join without a gap.
    for (const std::size_t piece : {1u, 8u, 3u, 64u, 100u, 8u, 200u, 5u}) {
        std::vector<std::uint8_t> got(piece);
        buffered.Draw(got.data(), piece);
        ASSERT_EQ(got, Bytes(plain, static_cast<int>(piece))) << piece;
    }
}

TEST(BufferedGenerator, SeedingDropsBytesDrawnAhead) {
    RandomPool behind;
    pool_detail::BufferedGenerator<pool_detail::PoolGenerator> buffered{behind};
    pool_detail::Seed(buffered, nullptr, 0);
    std::uint8_t first[3];
    // Leaves bytes of the first stream in the buffer. If seeding kept them, the next draw would
    // continue that stream instead of starting the one for abc.
    buffered.Draw(first, sizeof first);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    pool_detail::Seed(buffered, abc, 3);
    std::uint8_t next[8];
    buffered.Draw(next, sizeof next);
    EXPECT_EQ(std::vector<std::uint8_t>(next, next + 8),
              (std::vector<std::uint8_t>{189, 161, 10, 194, 224, 24, 228, 105}));

    pool_detail::Wipe(buffered);
    EXPECT_TRUE(AllZero(behind.pool, sizeof behind.pool));
    // The batch can hold output not yet handed out, so wiping the pool alone would not be enough.
    EXPECT_TRUE(AllZero(buffered.batch, sizeof buffered.batch));
}

// A generator that hands out chosen 32-bit draws: each word w becomes the byte pairs
// (byte of w, 0), so Word32 reassembles exactly w.
struct ScriptedGenerator {
    struct Record {
        std::uint8_t pool[kRandomPoolSize];
        std::uint32_t counter;
    };
    std::vector<std::uint32_t> words;
    std::size_t next = 0;
    int pending = 0;
    std::uint8_t bytes[8] = {};

    // Serves requests of any length, since pending keeps count of a word's unread bytes between
    // calls.
    void Draw(std::uint8_t* out, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            if (pending == 0) {
                // at() throws once the script is used up, so a shuffle that draws more words than
                // planned fails the test.
                const std::uint32_t w = words.at(next++);
                for (int i = 0; i < 4; ++i) {
                    // For w = 0xFFFFFFFE the bytes are FE 0 FF 0 FF 0 FF 0, and XORing the pairs
                    // gives FE FF FF FF, which is w low byte first.
                    bytes[2 * i] = static_cast<std::uint8_t>(w >> (8 * i));
                    bytes[2 * i + 1] = 0;
                }
                pending = 8;
            }
            out[n] = bytes[8 - pending--];
        }
    }
};

TEST(ShufflePositions, TopDrawIsTakenAsTheLastPosition) {
    ScriptedGenerator generator{{kWordMax, 0}};
    std::array<std::uint8_t, 4> buffer = {10, 11, 12, 13};
    // With four positions the draw 4294967295 maps to 4, one past the end, and counts as 3; the
    // second draw gives 0, so 10 and 13 change places. Two words used mean the top draw is not
    // discarded and repeated.
    pool_detail::Shuffle(generator, buffer.data(), 3, 1);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{13, 11, 12, 10}));
    EXPECT_EQ(generator.next, 2u);
}

TEST(ShufflePositions, TopDrawInXorStepStaysInside) {
    // i = last, j = 0, k = last, l = 1, xor values: top draw gives 256 (low byte 0), then 0xFF.
    ScriptedGenerator generator{{kWordMax, 0, kWordMax, 1431655765u, kWordMax, kWordMax - 1}};
    std::array<std::uint8_t, 4> buffer = {10, 11, 12, 13};
    // The word 1431655765 is a third of 4294967295, so over four positions it gives 4/3, cut to 1.
    // The first XOR value of 256 does not fit a byte and leaves the 10 as it is.
    pool_detail::ShuffleXor(generator, buffer.data(), 3, 1);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{13, 11 ^ 0xFF, 12, 10}));
    EXPECT_EQ(generator.next, 6u);
}

// The message schedules the generator keeps between output bytes are expansions of its pool, the
// key derivation's secret state: none is left in the memory that held them once the draws are
// done. The draws are made in storage of the test's own and it is searched before it is handed
// back. From counter 0 the kept schedule of the third block shows; from 70 also the expansion of
// the first block kept for the overlap with the next byte.
TEST(RandomPool, KeptScheduleWordsAreWipedWhenTheDrawsAreDone) {
    using pool_detail::scheduled::PoolMessage;
    using pool_detail::scheduled::ScheduledDraws;
    for (const std::uint32_t start : {0u, 70u}) {
        RandomPool record{};
        for (std::size_t i = 0; i < kRandomPoolSize; ++i) {
            record.pool[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        record.counter = start;
        std::vector<std::vector<std::uint32_t>> kept;
        {
            const PoolMessage message(record);
            Sha1Schedule third{};
            Sha1ExpandSchedule(message.blocks + 128, third);
            kept.emplace_back(std::begin(third.words), std::end(third.words));
            SecureZero(&third, sizeof third);
            if (start >= 60) {
                std::uint8_t first[64];
                std::memcpy(first, message.blocks, sizeof first);
                std::memset(first, 0, 4);  // the counter's high bits, 0 here
                std::uint32_t words[80];
                Sha1ExpandMessage(first, words);
                kept.emplace_back(std::begin(words), std::end(words));
                SecureZero(words, sizeof words);
            }
        }
        const auto holds = [](const unsigned char* storage, std::size_t size, const std::uint32_t* words) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(words);
            return std::search(storage, storage + size, bytes, bytes + 64) != storage + size;
        };
        alignas(ScheduledDraws) unsigned char storage[sizeof(ScheduledDraws)];
        auto* draws = new (storage) ScheduledDraws(record);
        for (int n = 0; n < 8; ++n) {
            draws->Next(true);
        }
        for (const auto& words : kept) {
            for (std::size_t part = 0; part < 80; part += 16) {
                ASSERT_TRUE(holds(storage, sizeof storage, words.data() + part))
                    << "from counter " << start << ": the kept words are not where the search can find them";
            }
        }
        draws->~ScheduledDraws();
        for (std::size_t which = 0; which < kept.size(); ++which) {
            for (std::size_t part = 0; part < 80; part += 16) {
                EXPECT_FALSE(holds(storage, sizeof storage, kept[which].data() + part))
                    << "from counter " << start << ", kept expansion " << which << ", words " << part;
            }
        }
    }
}

}  // namespace
}  // namespace veilscript
