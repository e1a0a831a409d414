/*
 * Looks inside the SHA contexts to check the rules that init, update and final depend on: cleared
 * fields, a zeroed buffer tail and a bit count spread over two words. ShaOps maps a context type
 * to its functions, so one typed suite can drive all three. OnEveryPath repeats a test body with
 * the extensions off and then on where available, and finally leaves them on. Contexts mostly
 * start out filled with junk, so init has to do the clearing itself.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "hash/compress.h"
#include "hash/cpu_features.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "hash/sha384.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

// The three SHA states share their rules; one typed suite checks them on each.
template <typename Context>
struct ShaOps;

// The specialisations must offer the same members, since the typed tests reach the hash functions
// solely through them.
template <>
struct ShaOps<Sha1Context> {
    static constexpr Algorithm kAlgorithm = Algorithm::kSha1;
    static constexpr std::size_t kDigestSize = kSha1DigestSize;
    static void Init(Sha1Context& c) { Sha1Init(c); }
    static void Update(Sha1Context& c, const std::uint8_t* d, std::uint32_t n) { Sha1Update(c, d, n); }
    static void Final(Sha1Context& c, std::uint8_t* digest) { Sha1Final(c, digest); }
};

template <>
struct ShaOps<Sha256Context> {
    static constexpr Algorithm kAlgorithm = Algorithm::kSha256;
    static constexpr std::size_t kDigestSize = kSha256DigestSize;
    static void Init(Sha256Context& c) { Sha256Init(c); }
    static void Update(Sha256Context& c, const std::uint8_t* d, std::uint32_t n) { Sha256Update(c, d, n); }
    static void Final(Sha256Context& c, std::uint8_t* digest) { Sha256Final(c, digest); }
};

template <>
struct ShaOps<Sha384Context> {
    static constexpr Algorithm kAlgorithm = Algorithm::kSha384;
    static constexpr std::size_t kDigestSize = kSha384DigestSize;
    static void Init(Sha384Context& c) { Sha384Init(c); }
    static void Update(Sha384Context& c, const std::uint8_t* d, std::uint32_t n) { Sha384Update(c, d, n); }
    static void Final(Sha384Context& c, std::uint8_t* digest) { Sha384Final(c, digest); }
};

// Reads the object's raw bytes, so padding between fields would count too, as would any field
// added later.
template <typename Context>
bool AllZero(const Context& context) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    return std::all_of(bytes, bytes + sizeof context, [](std::uint8_t b) { return b == 0; });
}

// Looks at the unused tail alone. Bytes before the fill index are pending message data and may
// have any value.
template <typename Context>
bool BufferZeroFromFillIndex(const Context& context) {
    return std::all_of(std::begin(context.buffer) + context.fillIndex, std::end(context.buffer),
                       [](std::uint8_t b) { return b == 0; });
}

// Each typed test runs once per compression path the processor can run.
template <typename Context>
class ShaStateTest : public testing::Test {
protected:
    using Ops = ShaOps<Context>;
    static constexpr std::size_t kDigestSize = Ops::kDigestSize;

    // An ASSERT in the body returns from the body alone, so the loop still reaches the call that
    // switches the extensions back on. An unavailable fast path is passed over rather than skipped
    // with GTEST_SKIP, because the portable round has already tested something.
    template <typename Body>
    void OnEveryPath(Body body) {
        for (const bool extensions : {false, true}) {
            if (extensions && !Info(Ops::kAlgorithm).hasExtensionPath) {
                continue;
            }
            if (extensions && !ProcessorHasFastPath(Ops::kAlgorithm)) {
                continue;
            }
            SetShaExtensionsEnabled(extensions);
            // Names the path in failure messages, which would otherwise look alike for both
            // rounds.
            SCOPED_TRACE(extensions ? "fast path" : "portable");
            body();
        }
        SetShaExtensionsEnabled(true);
    }

    // A state full of junk, as an uninitialised local would be.
    static Context DirtyContext() {
        Context context;
        std::memset(&context, 0xA5, sizeof context);
        return context;
    }
};

using ShaContexts = testing::Types<Sha1Context, Sha256Context, Sha384Context>;
TYPED_TEST_SUITE(ShaStateTest, ShaContexts);

TYPED_TEST(ShaStateTest, InitClearsEverythingButTheInitialValues) {
    auto context = TestFixture::DirtyContext();
    TestFixture::Ops::Init(context);
    EXPECT_EQ(context.lengthHigh, 0u);
    EXPECT_EQ(context.lengthLow, 0u);
    EXPECT_EQ(context.fillIndex, 0u);
    EXPECT_TRUE(BufferZeroFromFillIndex(context));
}

TYPED_TEST(ShaStateTest, EveryFieldReadsZeroAfterFinal) {
    this->OnEveryPath([&] {
        // 55 and 56 lie on either side of the one-block padding limit for 64-byte blocks, 111 and
        // 112 for 128-byte ones. 64 fills the smaller block exactly, and 200 spans more than one
        // block of either size.
        for (const std::size_t length : {0u, 3u, 55u, 56u, 64u, 111u, 112u, 200u}) {
            const Bytes message = RandomBytes(length, 3);
            auto context = TestFixture::DirtyContext();
            TestFixture::Ops::Init(context);
            TestFixture::Ops::Update(context, message.data(), static_cast<std::uint32_t>(length));
            Bytes digest(TestFixture::kDigestSize);
            TestFixture::Ops::Final(context, digest.data());
            EXPECT_TRUE(AllZero(context)) << "length " << length;
            // The digest is checked as well, so wiping the state must not come at the cost of the
            // result.
            EXPECT_EQ(digest, ReferenceHash(TestFixture::Ops::kAlgorithm, message)) << "length " << length;
        }
    });
}

// Final relies on the buffer being zero behind the fill index, so every update must leave it so.
TYPED_TEST(ShaStateTest, BufferStaysZeroBehindTheFillIndex) {
    this->OnEveryPath([&] {
        std::mt19937 generator(99);
        const Bytes message = RandomBytes(4000, 5);
        auto context = TestFixture::DirtyContext();
        TestFixture::Ops::Init(context);
        std::size_t offset = 0;
        std::uint64_t bits = 0;
        while (offset < message.size()) {
            // Sizes run from 0 to 299, so one update may add nothing, top up a partial block or
            // pass over several whole ones.
            const std::size_t size = std::min<std::size_t>(generator() % 300, message.size() - offset);
            TestFixture::Ops::Update(context, message.data() + offset, static_cast<std::uint32_t>(size));
            offset += size;
            bits += 8 * size;
            ASSERT_TRUE(BufferZeroFromFillIndex(context)) << "after " << offset << " bytes";
            // A buffer that has just been filled counts as empty: after 128 bytes the index is 0,
            // not the block size.
            ASSERT_EQ(context.fillIndex, offset % sizeof context.buffer);
            // The length is kept in bits. 4000 bytes are 32000 bits, so the high word must stay
            // zero here.
            ASSERT_EQ(context.lengthLow, bits);
            ASSERT_EQ(context.lengthHigh, 0u);
        }
    });
}

// Messages of 2^32 bytes and more are out of reach of a unit test, so the length is set by hand:
// the count must carry into the high word, and final must pad with exactly that length.
TYPED_TEST(ShaStateTest, LengthCarriesIntoTheHighWord) {
    using Context = TypeParam;
    using Word = decltype(Context::lengthLow);
    constexpr std::size_t kBlock = sizeof(Context::buffer);
    constexpr std::size_t kLengthBytes = 2 * sizeof(Word);

    this->OnEveryPath([&] {
        Context context;
        TestFixture::Ops::Init(context);
        context.lengthHigh = 5;
        // Only the length is altered. The fill index is a field of its own and stays 0 after Init,
        // so the three bytes land at the start of the buffer. They add 24 bits: 2^n - 8 + 24 wraps
        // to 16 and lifts the high word from 5 to 6.
        context.lengthLow = ~Word{0} - 7;  // one byte short of the carry
        const std::uint8_t bytes[3] = {'x', 'y', 'z'};
        TestFixture::Ops::Update(context, bytes, 3);
        EXPECT_EQ(context.lengthHigh, Word{6});
        EXPECT_EQ(context.lengthLow, Word{16});

        // The same digest by hand: compress the padded block with the length 6:16 from the
        // initial values, through a second state that is handed a whole block.
        Bytes block(kBlock, 0);
        std::copy(std::begin(bytes), std::end(bytes), block.begin());
        // The padding marker follows the three message bytes directly.
        block[3] = 0x80;
        // Both words are stored with the highest byte first, the high word ahead of the low one.
        // With i = 0 the lowest bytes are placed: for a 4-byte Word and a 64-byte block, 6 goes to
        // index 59 and 16 to index 63.
        for (std::size_t i = 0; i < sizeof(Word); ++i) {
            block[kBlock - kLengthBytes + sizeof(Word) - 1 - i] =
                static_cast<std::uint8_t>(Word{6} >> (8 * i));
            block[kBlock - 1 - i] = static_cast<std::uint8_t>(Word{16} >> (8 * i));
        }
        Context byHand;
        TestFixture::Ops::Init(byHand);
        // A whole block is compressed during the update, so h already holds the result. Calling
        // Final here would add a second padding block and wipe the state.
        TestFixture::Ops::Update(byHand, block.data(), static_cast<std::uint32_t>(kBlock));
        const auto chaining = std::to_array(byHand.h);

        Bytes digest(TestFixture::kDigestSize);
        TestFixture::Ops::Final(context, digest.data());
        // Takes just the words that make up the digest, because SHA-384 puts out fewer words than
        // its state holds.
        for (std::size_t word = 0; word < TestFixture::kDigestSize / sizeof(chaining[0]); ++word) {
            for (std::size_t i = 0; i < sizeof(chaining[0]); ++i) {
                // Digest bytes come from the highest end of a word first: i = 0 selects the top
                // byte.
                const auto expected =
                    static_cast<std::uint8_t>(chaining[word] >> (8 * (sizeof(chaining[0]) - 1 - i)));
                ASSERT_EQ(digest[word * sizeof(chaining[0]) + i], expected) << "word " << word;
            }
        }
    });
}

}  // namespace
}  // namespace veilscript::test
