/*
 * Checks the MD5 state itself rather than just its digests: counts that must be ignored, reuse
 * after a final, and the carry in the bit count. Md5Digest closes a context the test has driven by
 * hand, and the result is compared with OpenSSL.
 */
#include <cstring>

#include "hash/md5.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

Bytes Md5Digest(Md5Context& context) {
    Bytes digest(kMd5DigestSize);
    Md5Final(context, digest.data());
    return digest;
}

TEST(Md5StateTest, NegativeOrZeroCountChangesNothing) {
    const Bytes message = RandomBytes(70, 17);
    Md5Context context;
    Md5Init(context);
    Md5Update(context, message.data(), 70);
    Md5Context before;
    // Copies the raw object, so the memcmp below covers the buffer and the counters together.
    std::memcpy(&before, &context, sizeof context);

    Md5Update(context, message.data(), -1);
    Md5Update(context, message.data(), -70);
    Md5Update(context, nullptr, 0);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
    EXPECT_EQ(Md5Digest(context), ReferenceHash(Algorithm::kMd5, message));
}

TEST(Md5StateTest, InitResetsAUsedState) {
    const Bytes first = RandomBytes(90, 1);
    const Bytes second = RandomBytes(33, 2);
    Md5Context context;
    // Junk first, so that Init cannot lean on memory that happens to be zero.
    std::memset(&context, 0x5A, sizeof context);
    Md5Init(context);
    Md5Update(context, first.data(), 90);
    Md5Digest(context);
    Md5Init(context);
    Md5Update(context, second.data(), 33);
    EXPECT_EQ(Md5Digest(context), ReferenceHash(Algorithm::kMd5, second));
}

// Beyond 2^29 bytes the bit count no longer fits the low word; it is set by hand here.
TEST(Md5StateTest, BitCountCarriesIntoTheHighWord) {
    Md5Context context;
    Md5Init(context);
    context.length[0] = 0xFFFFFFF8;  // one byte short of the carry, fill index 63
    context.length[1] = 2;
    const std::uint8_t bytes[9] = {};
    // Nine bytes add 72 bits: 0xFFFFFFF8 + 72 is 2^32 + 64, which leaves 64 in the low word and
    // raises the high word from 2 to 3.
    Md5Update(context, bytes, 9);
    EXPECT_EQ(context.length[0], 64u);
    EXPECT_EQ(context.length[1], 3u);
}

}  // namespace
}  // namespace veilscript::test
