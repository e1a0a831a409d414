/*
 * Compares the project's digests with OpenSSL's over message lengths and piece boundaries where
 * block buffering and padding are delicate. The fixture fixes the algorithm and compression path,
 * and block-dependent sizes come from info(). Messages are drawn from fixed seeds, so a failure
 * can be repeated.
 */
#include <algorithm>
#include <random>
#include <vector>

#include "hash_test_support.h"

namespace veilscript::test {
namespace {

using Pieces = std::vector<std::span<const std::uint8_t>>;

class ReferenceAgreementTest : public HashPathTest {};

// Lengths on both sides of the point where the length field no longer fits behind the marker,
// and of the block end.
std::vector<std::size_t> PaddingBoundaries(std::size_t blockSize) {
    // The marker takes one byte and the length field 16 for 128-byte blocks, 8 for 64-byte ones.
    // So 111 (128 - 17) and 55 (64 - 9) are the longest messages padded within one block, while
    // 112 and 56 need a second. 239 and 240 are the same pair one block later, as are 119 and 120
    // for the smaller block.
    if (blockSize == 128) {
        return {0, 1, 111, 112, 119, 120, 127, 128, 129, 239, 240, 255, 256, 257};
    }
    return {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129};
}

TEST_P(ReferenceAgreementTest, PaddingBoundaries) {
    for (const auto length : PaddingBoundaries(info().blockSize)) {
        const Bytes message = RandomBytes(length, static_cast<std::uint32_t>(length));
        EXPECT_EQ(ToHex(Hash(algorithm(), message)), ToHex(ReferenceHash(algorithm(), message)))
            << "length " << length;
    }
}

TEST_P(ReferenceAgreementTest, EmptyUpdatesChangeNothing) {
    const Bytes message = RandomBytes(100, 7);
    const std::span<const std::uint8_t> all(message);
    // A default span has a null pointer and size zero, so the update is called with null data.
    const std::span<const std::uint8_t> none;
    const Bytes expected = ReferenceHash(algorithm(), message);

    EXPECT_EQ(HashPieces(algorithm(), {none}), ReferenceHash(algorithm(), {}));
    EXPECT_EQ(HashPieces(algorithm(), {none, all, none}), expected);
    // With 64-byte blocks the empty updates come right after a full block; with 128-byte blocks
    // they meet a half-filled buffer.
    EXPECT_EQ(HashPieces(algorithm(), {all.first(64), none, none, all.subspan(64)}), expected);
}

// Uneven pieces that straddle block ends, fill a block exactly or leave one byte short of it.
TEST_P(ReferenceAgreementTest, SplitAtAwkwardPlaces) {
    const std::size_t block = info().blockSize;
    const Bytes message = RandomBytes(5 * block + 17, 11);
    const Bytes expected = ReferenceHash(algorithm(), message);
    // The sizes in a row must not add up to more than the message, as subspan does not check its
    // range. For a block of 64 the first row is 1 + 63 + 64 + 65 + 127 = 320 of 337 bytes.
    const std::vector<std::vector<std::size_t>> splits = {
        {1, block - 1, block, block + 1, 2 * block - 1},
        {block - 1, 1, 0, block, 3 * block},
        {3, 5, 7, block - 15, block, 0, 2, 2 * block - 2},
        {2 * block + 5, 0, block - 5},
    };
    for (const auto& sizes : splits) {
        Pieces pieces;
        std::size_t offset = 0;
        for (const auto size : sizes) {
            pieces.push_back(std::span(message).subspan(offset, size));
            offset += size;
        }
        // Whatever the row leaves over: 17 bytes for the first two rows, more for the others.
        pieces.push_back(std::span(message).subspan(offset));
        EXPECT_EQ(HashPieces(algorithm(), pieces), expected) << "split starting " << sizes.front();
    }
}

TEST_P(ReferenceAgreementTest, ByteByByte) {
    // Long enough to cross three block ends and finish with a partly filled buffer: 201 updates
    // for a 64-byte block.
    const Bytes message = RandomBytes(3 * info().blockSize + 9, 13);
    Pieces pieces;
    for (std::size_t i = 0; i < message.size(); ++i) {
        pieces.push_back(std::span(message).subspan(i, 1));
    }
    EXPECT_EQ(HashPieces(algorithm(), pieces), ReferenceHash(algorithm(), message));
}

// Random messages, mostly short as in the key derivation, some of several blocks, each hashed
// whole and in random pieces.
TEST_P(ReferenceAgreementTest, RandomMessages) {
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int> shortOrLong(0, 9);
    for (int round = 0; round < 3000; ++round) {
        // About eight rounds in ten stay below 160 bytes; the rest go up to 1999.
        const std::size_t length = shortOrLong(generator) < 8 ? generator() % 160 : generator() % 2000;
        const Bytes message = RandomBytes(length, static_cast<std::uint32_t>(generator()));
        const Bytes expected = ReferenceHash(algorithm(), message);
        ASSERT_EQ(Hash(algorithm(), message), expected) << "whole, length " << length;

        Pieces pieces;
        for (std::size_t offset = 0; offset < length;) {
            // A draw of zero adds an empty piece and leaves the offset alone, so the loop simply
            // draws again. The minimum keeps the last piece inside the message, and a length of
            // zero gives no pieces at all.
            const std::size_t size = std::min<std::size_t>(generator() % 200, length - offset);
            pieces.push_back(std::span(message).subspan(offset, size));
            offset += size;
        }
        ASSERT_EQ(HashPieces(algorithm(), pieces), expected) << "pieces, length " << length;
    }
}

TEST_P(ReferenceAgreementTest, EveryByteValueCounts) {
    Bytes message(256);
    for (int i = 0; i < 256; ++i) {
        // Runs from 255 down to 0, so each byte value occurs once, including those with the top
        // bit set.
        message[i] = static_cast<std::uint8_t>(255 - i);
    }
    const Bytes original = Hash(algorithm(), message);
    EXPECT_EQ(original, ReferenceHash(algorithm(), message));
    // Byte 200 holds 55 (0x37) and becomes 0xB7: a single changed bit must alter the digest.
    message[200] ^= 0x80;
    EXPECT_NE(Hash(algorithm(), message), original);
    EXPECT_EQ(Hash(algorithm(), message), ReferenceHash(algorithm(), message));
}

INSTANTIATE_TEST_SUITE_P(AllHashes, ReferenceAgreementTest, testing::ValuesIn(AllHashCases()), HashCaseName);

}  // namespace
}  // namespace veilscript::test
