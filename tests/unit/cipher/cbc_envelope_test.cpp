/*
 * Exercises the CBC envelope through its string, stream and incremental filter forms, for AES and
 * Blowfish at several key lengths. Small helpers choose the cipher's entry point, and a second
 * implementation, built from raw CBC alone, says what an envelope should contain and how a damaged
 * one should be read. The parameterized tests feed both sides the same seeded bytes and compare
 * text, status and length; where a fresh IV makes envelopes differ, they compare by size and by
 * decrypting instead. Later tests cover progress percentages, how often a wrong key is noticed,
 * and the wiping of the AES key schedule.
 */
#include "cipher/cbc_envelope.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "cipher/aes.h"
#include "cipher/blowfish_engine.h"
#include "cipher/cbc_envelope_given_iv.h"
#include "hash/secure_zero.h"

namespace veilscript {
namespace {

using Bytes = std::string;

enum class Cipher { Aes, Blowfish };

// One row of the test matrix. The cipher picks the function family and the block size; the key
// length is in bytes and goes to the library with the key.
struct Method {
    const char* name;
    Cipher cipher;
    int keyLength;
    // The format's arithmetic hangs on this value: 16 for AES and 8 for Blowfish, whatever the key
    // length. It sets the size of the IV, of the opening block and of the closing block, and the
    // largest tail count is one less.
    std::size_t blockSize() const { return cipher == Cipher::Aes ? 16 : 8; }
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Method. Without it a failing parameter would be printed as a dump of its raw bytes.
void PrintTo(const Method& method, std::ostream* out) { *out << method.name; }

// Several tests pick rows by index: 0 and 1 are expected to be AES, 2 to 4 Blowfish, and the
// literal lengths and percentages in those tests rely on it. Add new rows at the end, so that the
// indexes keep their meaning. Names also become test name suffixes, so they must be unique and
// alphanumeric.
const Method kMethods[] = {
    {"Aes128", Cipher::Aes, 16},           {"Aes256", Cipher::Aes, 32},
    {"Blowfish128", Cipher::Blowfish, 16}, {"Blowfish256", Cipher::Blowfish, 32},
    {"Blowfish384", Cipher::Blowfish, 48},
};

// Output depends on the seed alone, since the standard fixes the sequence of mt19937; a failure
// can therefore be repeated. Each byte is the low eight bits of one draw, so a shorter result is
// the beginning of a longer one made from the same seed.
Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes bytes(count, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(engine());
    }
    return bytes;
}

// The pointer is borrowed from the string and lasts as long as the string lives unchanged. With a
// temporary it is good only until the end of the full expression.
const std::uint8_t* U8(const Bytes& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }

// Tests pass different seeds for key, IV and text on purpose: the same seed would make the IV or
// the text begin with the bytes of the key.
Bytes KeyFor(const Method& method, std::uint32_t seed = 1) { return RandomBytes(method.keyLength, seed); }

// Direction 1 encrypts and any other value decrypts. No status comes back from this form, so tests
// that need one use DecryptWithStatus or the DecryptString functions.
Bytes RunString(const Method& method, const Bytes& data, const Bytes& key, std::uint8_t direction) {
    const auto length = static_cast<std::int32_t>(key.size());
    return method.cipher == Cipher::Aes ? AesCbcString(data, U8(key), length, direction)
                                        : BlowfishCbcString(data, U8(key), length, direction);
}

// Stream counterpart of RunString, with the same meaning of direction. It takes the callback
// first, and an empty ProgressCallback asks for no reports.
EnvelopeStatus RunStream(const Method& method, const ProgressCallback& progress, std::istream& input,
                         std::ostream& output, const Bytes& key, std::uint8_t direction) {
    const auto length = static_cast<std::int32_t>(key.size());
    return method.cipher == Cipher::Aes
               ? AesCbcStream(progress, input, output, U8(key), length, direction)
               : BlowfishCbcStream(progress, input, output, U8(key), length, direction);
}

// Decrypts from memory through the stream form. The text is returned even when the status is
// Malformed, since the tests check exactly which bytes a damaged envelope still delivers.
std::pair<Bytes, EnvelopeStatus> DecryptWithStatus(const Method& method, const Bytes& envelope,
                                                   const Bytes& key) {
    std::istringstream input(envelope);
    std::ostringstream output;
    const EnvelopeStatus status = RunStream(method, ProgressCallback(), input, output, key, 0);
    return {output.str(), status};
}

// Raw CBC over whole blocks, without the envelope's framing: OpenSSL for AES, the block
// operation with hand-made chaining for the Blowfish engine.
Bytes RawCbc(const Method& method, const Bytes& key, const Bytes& iv, const Bytes& blocks, bool encrypt) {
    // Both branches need an input of whole blocks and an IV of one full block. Neither adds nor
    // removes any padding, so the output is as long as the input.
    if (method.cipher == Cipher::Aes) {
        const EVP_CIPHER* type = method.keyLength == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                EVP_CIPHER_CTX_free);
        // EVP_CipherUpdate may write up to one block more than it is given, so the buffer has a
        // block to spare; it is cut to the written length afterwards.
        Bytes out(blocks.size() + 16, '\0');
        int written = 0;
        EXPECT_EQ(1, EVP_CipherInit_ex(context.get(), type, nullptr, U8(key), U8(iv), encrypt ? 1 : 0));
        // With padding left on, decryption would hold back the last block until a final call.
        // Switched off, whole blocks all come out of the one update, which is why no final call
        // follows.
        EVP_CIPHER_CTX_set_padding(context.get(), 0);
        EXPECT_EQ(1, EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                                      U8(blocks), static_cast<int>(blocks.size())));
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    BlowfishContext context;
    BlowfishSetKey(U8(key), method.keyLength, context);
    // The value mixed into the next block: the IV at first, then the ciphertext of the block just
    // handled, in both directions.
    Bytes chain = iv;
    Bytes out = blocks;
    for (std::size_t offset = 0; offset < out.size(); offset += 8) {
        auto* block = reinterpret_cast<std::uint8_t*>(out.data() + offset);
        // Decryption overwrites the block in place, but the next block needs this one's ciphertext
        // as its chain. The copy must therefore be taken before the block operation; encryption
        // has no use for it.
        const Bytes cipherBlock = encrypt ? Bytes() : out.substr(offset, 8);
        // CBC mixes in the chain before enciphering but after deciphering, hence the two mirrored
        // loops around the block operation.
        if (encrypt) {
            for (int k = 0; k < 8; ++k) {
                block[k] ^= static_cast<std::uint8_t>(chain[k]);
            }
        }
        BlowfishProcessBlock(context, block, encrypt ? 1 : 0);
        if (!encrypt) {
            for (int k = 0; k < 8; ++k) {
                block[k] ^= static_cast<std::uint8_t>(chain[k]);
            }
        }
        // When encrypting, the block in the output already is the ciphertext, so it is read back
        // from there; when decrypting it has become plaintext and the saved copy is used.
        chain = encrypt ? out.substr(offset, 8) : cipherBlock;
    }
    return out;
}

// What the envelope reader should deliver, computed from raw CBC: whole blocks only, the first as
// the chain, the last as the closing block whose count is capped at B - 1.
std::pair<Bytes, EnvelopeStatus> ExpectedDecryption(const Method& method, const Bytes& envelope,
                                                    const Bytes& key) {
    const std::size_t B = method.blockSize();
    // Rounds down to whole blocks. An AES envelope of 50 bytes is read as 48, and its 2 stray
    // bytes affect the status but never the text.
    const std::size_t whole = envelope.size() / B * B;
    // Empty text has an empty envelope, so no input at all is a complete one. This must be tested
    // before the minimum length below, which would call it malformed.
    if (envelope.empty()) {
        return {Bytes(), EnvelopeStatus::Complete};
    }
    // The smallest envelope with any text is an opening block and a closing block. Anything
    // shorter yields no bytes; beyond this point the deciphered part holds at least one block, so
    // taking its last byte is valid.
    if (whole < 2 * B) {
        return {Bytes(), EnvelopeStatus::Malformed};
    }
    // The opening block is used as the chain just as it stands in the envelope, not deciphered
    // first, so the reader never has to recover the IV.
    Bytes plain = RawCbc(method, key, envelope.substr(0, B), envelope.substr(B, whole - B), false);
    // The cast to an unsigned byte matters where char is signed: a count of 200 would otherwise
    // turn negative and then into a huge size.
    const std::size_t count = static_cast<std::uint8_t>(plain.back());
    const bool countFits = count <= B - 1;
    // Drops the closing block and puts back its tail. With AES and 32 deciphered bytes, a count of
    // 4 leaves 32 - 16 + 4 = 20 bytes, and a count of 200 is capped to leave 31. The capped size
    // is always smaller than the deciphered one, so this only ever shortens.
    plain.resize(plain.size() - B + std::min(count, B - 1));
    // Two things alone make an envelope malformed here: stray bytes after the last whole block and
    // a count that is too large. The fill bytes between tail and count are not looked at.
    const bool wellFormed = whole == envelope.size() && countFits;
    return {plain, wellFormed ? EnvelopeStatus::Complete : EnvelopeStatus::Malformed};
}

// Builds tail, zero fill and count. The tail must be shorter than a block, as the last byte
// belongs to the count: "abc" with Blowfish gives a, b, c, four zeros and 3, while an empty tail
// gives a block of zeros.
Bytes ClosingPlaintext(const Method& method, const Bytes& tail) {
    Bytes closing(method.blockSize(), '\0');
    std::copy(tail.begin(), tail.end(), closing.begin());
    closing.back() = static_cast<char>(tail.size());
    return closing;
}

// Hands out its bytes in small uneven chunks and cannot seek, like a pipe.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(Bytes data) : data_(std::move(data)) {}

protected:
    int_type underflow() override {
        if (position_ >= data_.size()) {
            return traits_type::eof();
        }
        // Chunk sizes follow from the position: 1, 2, 4, 8, 16, 32, then 27, 17 and so on, never
        // above 37. Reads thus end at places unrelated to blocks or pieces, and the second term
        // keeps the last chunk inside the data.
        const std::size_t chunk = std::min<std::size_t>(1 + position_ % 37, data_.size() - position_);
        char* begin = data_.data() + position_;
        // The get area points straight into data_, so the string must not change while a stream
        // reads from it.
        setg(begin, begin, begin + chunk);
        position_ += chunk;
        // The conversion keeps a byte of 0xFF apart from the end-of-file value, which a plain
        // signed char would collide with.
        return traits_type::to_int_type(*begin);
    }

private:
    Bytes data_;
    // Start of the next chunk to hand out, not the place the reader has reached; that place lies
    // within the current get area. The seek functions are not overridden, so the base class
    // reports failure and a reader cannot learn the length.
    std::size_t position_ = 0;
};

class EnvelopeTest : public testing::TestWithParam<Method> {};

// Runs each TEST_P of this suite once for every row of kMethods. GoogleTest pairs tests and
// parameters at startup, so tests defined further down are covered as well.
INSTANTIATE_TEST_SUITE_P(AllMethods, EnvelopeTest, testing::ValuesIn(kMethods),
                         [](const testing::TestParamInfo<Method>& info) { return info.param.name; });

TEST_P(EnvelopeTest, RoundTripsOnBothSidesOfThePieceSize) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method);
    std::vector<std::size_t> lengths = {0, 1, 7, 8, 15, 16, 8191, 8192, 8193, 100000};
    // In this range the envelope, not just the text, crosses 4096 bytes. With AES, 4079 bytes of
    // text give exactly 4096 and 4080 give 4112; with Blowfish, 4087 give 4096 and 4088 give 4104.
    for (std::size_t n = 4079; n <= 4097; ++n) {
        lengths.push_back(n);
    }
    const std::size_t B = method.blockSize();
    for (const std::size_t n : lengths) {
        const Bytes plain = RandomBytes(n, static_cast<std::uint32_t>(n));
        const Bytes envelope = RunString(method, plain, key, 1);
        // An opening and a closing block are added to the whole blocks of the text, even when the
        // text fills its blocks exactly: with AES, 15 bytes give 32 and 16 give 48. Empty text is
        // the exception and gives nothing.
        const std::size_t expectedSize = n == 0 ? 0 : (n / B + 2) * B;
        ASSERT_EQ(envelope.size(), expectedSize) << "n=" << n;
        EXPECT_EQ(RunString(method, envelope, key, 0), plain) << "n=" << n;
        const auto [viaStream, status] = DecryptWithStatus(method, envelope, key);
        EXPECT_EQ(viaStream, plain) << "n=" << n;
        EXPECT_EQ(status, EnvelopeStatus::Complete) << "n=" << n;
    }
}

// Opening block, body blocks chained from it, closing block with tail, zero fill and count.
TEST_P(EnvelopeTest, LayoutIsCbcOverBodyAndClosingBlock) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 2);
    // Zero is left out because an empty envelope has no opening block, and substr(B) would throw
    // on it. With 32 and 4096 the tail is empty, and with 4095 it has B - 1 bytes, the largest
    // count the format can carry.
    for (const std::size_t n : {1u, 3u, 20u, 32u, 4095u, 4096u}) {
        const Bytes plain = RandomBytes(n, 100 + static_cast<std::uint32_t>(n));
        const Bytes envelope = RunString(method, plain, key, 1);
        const std::size_t whole = n / B * B;
        const Bytes closing = ClosingPlaintext(method, plain.substr(whole));
        const Bytes expectedPlain = plain.substr(0, whole) + closing;
        // The opening block serves as IV and the rest is deciphered in one run, which shows that
        // the closing block continues the chain of the body instead of starting a new one.
        const Bytes deciphered = RawCbc(method, key, envelope.substr(0, B), envelope.substr(B), false);
        EXPECT_EQ(deciphered, expectedPlain) << "n=" << n;
        const Bytes reEnciphered = RawCbc(method, key, envelope.substr(0, B), expectedPlain, true);
        EXPECT_EQ(envelope.substr(B), reEnciphered) << "n=" << n;
    }
}

// The IV is not stored in the clear: the opening block is the IV enciphered by the bare block
// operation. Passing a known IV makes that visible, and the last check shows that decryption needs
// nothing but the envelope and the key.
TEST_P(EnvelopeTest, OpeningBlockDeciphersToTheIv) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 13);
    const Bytes iv = RandomBytes(B, 14);
    const Bytes plain = RandomBytes(2 * B + 1, 15);
    const Bytes envelope = method.cipher == Cipher::Aes
                               ? AesCbcEncryptWithIv(plain, U8(key), method.keyLength, U8(iv))
                               : BlowfishCbcEncryptWithIv(plain, U8(key), method.keyLength, U8(iv));
    // One raw CBC block from a zero chain is the bare block operation.
    EXPECT_EQ(RawCbc(method, key, Bytes(B, '\0'), envelope.substr(0, B), false), iv);
    EXPECT_EQ(RunString(method, envelope, key, 0), plain);
}

TEST(EnvelopeLayout, ClosingPlaintextMatchesTheBytePictures) {
    // Lengths and offsets are written out as literals, so an error in the size formula used by
    // other tests cannot hide here. The closing offset is always one block before the end of the
    // envelope.
    struct Picture {
        Method method;
        std::size_t plainLength;
        std::size_t envelopeLength;
        std::size_t closingOffset;
    };
    // First row: 20 bytes with AES take 16 for the opening block, 16 for the body and 16 for the
    // closing block at offset 32, which holds 4 tail bytes, 11 zeros and the count 4. In the last
    // row there is no body, so the closing block follows the opening one directly.
    const Picture pictures[] = {
        {kMethods[0], 20, 48, 32},
        {kMethods[0], 32, 64, 48},
        {kMethods[2], 20, 32, 24},
        {kMethods[2], 3, 16, 8},
    };
    for (const Picture& picture : pictures) {
        const Method& method = picture.method;
        const std::size_t B = method.blockSize();
        const Bytes key = KeyFor(method, 3);
        const Bytes plain = RandomBytes(picture.plainLength, 7);
        const Bytes envelope = RunString(method, plain, key, 1);
        ASSERT_EQ(envelope.size(), picture.envelopeLength);
        // CBC needs only the preceding ciphertext block to decipher a block, so the closing block
        // can be read alone. That preceding block is the last body block or, for a text shorter
        // than a block, the opening block.
        const Bytes closing = RawCbc(method, key, envelope.substr(picture.closingOffset - B, B),
                                     envelope.substr(picture.closingOffset, B), false);
        const std::size_t tail = picture.plainLength % B;
        Bytes expected = plain.substr(picture.plainLength - tail) + Bytes(B - 1 - tail, '\0');
        expected.push_back(static_cast<char>(tail));
        EXPECT_EQ(closing, expected) << method.name << " n=" << picture.plainLength;
    }
}

// The pairs show where the length steps up: between 15 and 16 bytes for AES and between 7 and 8
// for Blowfish. One key length per cipher is used, because the length of the envelope follows from
// the block size.
TEST(EnvelopeLayout, EnvelopeLengths) {
    const std::pair<std::size_t, std::size_t> aes[] = {{0, 0},   {1, 32},  {15, 32},
                                                       {16, 48}, {20, 48}, {4096, 4128}};
    const std::pair<std::size_t, std::size_t> blowfish[] = {{0, 0},  {1, 16},  {7, 16},
                                                            {8, 24}, {20, 32}, {4096, 4112}};
    for (const auto& [plain, envelope] : aes) {
        EXPECT_EQ(RunString(kMethods[1], Bytes(plain, 'a'), KeyFor(kMethods[1]), 1).size(), envelope);
    }
    for (const auto& [plain, envelope] : blowfish) {
        EXPECT_EQ(RunString(kMethods[4], Bytes(plain, 'a'), KeyFor(kMethods[4]), 1).size(), envelope);
    }
}

// In CBC the first text block is the deciphered first body block XORed with the opening block.
// Swapping the opening block therefore changes that text block by old XOR new, and every later
// block, chained from ciphertext left alone, stays as it was.
TEST_P(EnvelopeTest, ReplacedOpeningBlockChangesOnlyTheFirstBlock) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 4);
    const Bytes plain = RandomBytes(5 * B + 3, 11);
    Bytes envelope = RunString(method, plain, key, 1);
    const Bytes replacement = RandomBytes(B, 12);
    Bytes expected = plain;
    // Has to run before the replacement below, because it still reads the old opening block from
    // the envelope.
    for (std::size_t k = 0; k < B; ++k) {
        expected[k] = static_cast<char>(expected[k] ^ envelope[k] ^ replacement[k]);
    }
    envelope.replace(0, B, replacement);
    EXPECT_EQ(RunString(method, envelope, key, 0), expected);
}

// Each encryption draws its own IV, so equal texts under one key give different envelopes. Only
// the size is the same, since it depends on nothing but the length of the text.
TEST_P(EnvelopeTest, TwoEncryptionsDifferAndBothDecrypt) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 5);
    const Bytes plain = "The same text twice";
    const Bytes first = RunString(method, plain, key, 1);
    const Bytes second = RunString(method, plain, key, 1);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    EXPECT_EQ(RunString(method, first, key, 0), plain);
    EXPECT_EQ(RunString(method, second, key, 0), plain);
}

TEST_P(EnvelopeTest, ZeroBytesPassThroughTheStringForms) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 6);
    // 4096 is a multiple of both block sizes, so the zero set as the last byte ends a body block
    // and the closing block has an empty tail.
    Bytes plain = RandomBytes(4096, 13);
    plain.replace(100, 50, Bytes(50, '\0'));
    plain.back() = '\0';
    const Bytes envelope = RunString(method, plain, key, 1);
    ASSERT_NE(envelope.find('\0'), Bytes::npos);  // 4 KiB of ciphertext without a zero byte is unlikely
    EXPECT_EQ(RunString(method, envelope, key, 0), plain);
    // 37 leaves a tail of 5 for both block sizes, and these five zeros look just like the fill
    // after them. Only the count byte tells text from fill, so a reader that stripped trailing
    // zeros would fail here.
    const Bytes zeros(37, '\0');
    EXPECT_EQ(RunString(method, RunString(method, zeros, key, 1), key, 0), zeros);
}

TEST_P(EnvelopeTest, AnyDirectionOtherThanOneDecrypts) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 7);
    const Bytes plain = RandomBytes(77, 14);
    const Bytes envelope = RunString(method, plain, key, 1);
    for (const std::uint8_t direction : {0, 2, 255}) {
        // Converted to int because an 8-bit integer would be streamed as a character.
        EXPECT_EQ(RunString(method, envelope, key, direction), plain) << int(direction);
    }
}

TEST_P(EnvelopeTest, PipeGivesTheSameBytesAsASeekableStream) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 8);
    // Zero covers a pipe that is at its end from the first read; 9000 spans three pieces of 4096.
    for (const std::size_t n : {0u, 5u, 4096u, 9000u}) {
        const Bytes plain = RandomBytes(n, 15);
        const Bytes envelope = RunString(method, plain, key, 1);

        PipeBuffer pipe(envelope);
        std::istream pipeInput(&pipe);
        std::ostringstream fromPipe;
        EXPECT_EQ(RunStream(method, ProgressCallback(), pipeInput, fromPipe, key, 0),
                  EnvelopeStatus::Complete);
        EXPECT_EQ(fromPipe.str(), plain) << "n=" << n;

        PipeBuffer plainPipe(plain);
        std::istream plainInput(&plainPipe);
        std::ostringstream encrypted;
        // This run draws its own IV, so its bytes cannot match the envelope made above. Equal size
        // and a correct decryption are what can be compared.
        RunStream(method, ProgressCallback(), plainInput, encrypted, key, 1);
        EXPECT_EQ(encrypted.str().size(), envelope.size());
        EXPECT_EQ(RunString(method, encrypted.str(), key, 0), plain);
    }
}

TEST_P(EnvelopeTest, StreamsStartAtTheCurrentPositionAndAppend) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 9);
    const Bytes plain = RandomBytes(300, 16);
    const Bytes envelope = RunString(method, plain, key, 1);
    std::istringstream input("prefix" + envelope);
    // Moves past the six letters of "prefix", so the envelope starts in the middle of the stream.
    // A reader that sought to the beginning, or measured from there, would take those letters for
    // part of the opening block.
    input.ignore(6);
    std::ostringstream output;
    output << "kept:";
    EXPECT_EQ(RunStream(method, ProgressCallback(), input, output, key, 0), EnvelopeStatus::Complete);
    EXPECT_EQ(output.str(), "kept:" + plain);
}

TEST_P(EnvelopeTest, IllFormedInputsStayWithinBounds) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 10);
    // Random input of every length up to 80 bytes, which is five AES blocks or ten Blowfish
    // blocks, so each possible remainder occurs several times.
    for (std::size_t n = 0; n <= 80; ++n) {
        const Bytes input = RandomBytes(n, 1000 + static_cast<std::uint32_t>(n));
        const auto [plain, status] = DecryptWithStatus(method, input, key);
        const auto [expectedPlain, expectedStatus] = ExpectedDecryption(method, input, key);
        const std::size_t whole = n / B;
        // The opening block yields no text and the closing block at most B - 1 bytes. With AES, 48
        // bytes are three blocks and allow 16 + 15 = 31; fewer than two whole blocks allow none.
        const std::size_t bound = whole >= 2 ? (whole - 2) * B + (B - 1) : 0;
        EXPECT_LE(plain.size(), bound) << "n=" << n;
        EXPECT_EQ(plain, expectedPlain) << "n=" << n;
        EXPECT_EQ(status, expectedStatus) << "n=" << n;
        // For these lengths the status follows from the length alone and is checked without the
        // model. For two or more exact blocks it depends on the random count byte, and only the
        // comparison with ExpectedDecryption can tell.
        if (n % B != 0 || n < 2 * B) {
            EXPECT_EQ(status, n == 0 ? EnvelopeStatus::Complete : EnvelopeStatus::Malformed) << "n=" << n;
        }
        EXPECT_EQ(RunString(method, input, key, 0), plain) << "n=" << n;
    }
}

TEST_P(EnvelopeTest, TruncatedEnvelopeAcrossAPieceIsReadAsWholeBlocks) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 11);
    const Bytes envelope = RunString(method, RandomBytes(4100, 17), key, 1) + "xyz";
    // The cut leaves 4096 bytes of whole blocks and 3 stray ones that begin the next piece. What
    // is now the last whole block was written as a body block but is read as the closing one, so
    // the amount of text it gives depends on a random count.
    const auto [plain, status] = DecryptWithStatus(method, envelope.substr(0, 4096 + 3), key);
    const auto [expectedPlain, expectedStatus] =
        ExpectedDecryption(method, envelope.substr(0, 4096 + 3), key);
    EXPECT_EQ(status, EnvelopeStatus::Malformed);
    EXPECT_EQ(plain, expectedPlain);
    // Here the whole envelope is present, and only the three appended letters make it malformed.
    const auto [longer, longerStatus] = DecryptWithStatus(method, envelope, key);
    EXPECT_EQ(longerStatus, EnvelopeStatus::Malformed);
    EXPECT_EQ(longer, ExpectedDecryption(method, envelope, key).first);
}

TEST_P(EnvelopeTest, WrongKeyNeverEmitsMoreThanTheClosingBlockAllows) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 12);
    const Bytes envelope = RunString(method, RandomBytes(3 * B + 5, 30), key, 1);
    int malformed = 0;
    for (std::uint32_t trial = 0; trial < 64; ++trial) {
        const Bytes wrongKey = KeyFor(method, 500 + trial);
        const auto [delivered, status] = DecryptWithStatus(method, envelope, wrongKey);
        const auto expected = ExpectedDecryption(method, envelope, wrongKey);
        EXPECT_EQ(delivered, expected.first);
        EXPECT_EQ(status, expected.second);
        // The envelope of 3 * B + 5 bytes of text has five blocks, so with AES the limit is 80 -
        // 32 + 15 = 63 bytes, whatever the wrong key makes of the count.
        EXPECT_LE(delivered.size(), envelope.size() - 2 * B + (B - 1));
        malformed += status == EnvelopeStatus::Malformed;
    }
    // A random count byte exceeds B - 1 in 15 of 16 (AES) or 31 of 32 (Blowfish) cases.
    EXPECT_GT(malformed, 40);
}

// The string form that reports the status gives the bytes of the plain string form and the
// status of the stream form, for whole, cut, padded and wrongly keyed envelopes alike.
TEST_P(EnvelopeTest, DecryptStringTellsTheStatusOfTheSameBytes) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 13);
    const Bytes envelope = RunString(method, RandomBytes(5 * B + 3, 31), key, 1);
    std::vector<std::pair<Bytes, Bytes>> cases;  // data, key
    cases.emplace_back(Bytes(), key);
    cases.emplace_back(envelope, key);
    // The text gives seven blocks. A cut of exactly B leaves six whole blocks and so no fault in
    // the length, and the last body block is then read as the closing one; every other cut leaves
    // stray bytes.
    for (std::size_t cut = 1; cut <= B + 1; ++cut)
        cases.emplace_back(envelope.substr(0, envelope.size() - cut), key);
    cases.emplace_back(envelope + "x", key);
    for (std::uint32_t trial = 0; trial < 32; ++trial)
        cases.emplace_back(envelope, KeyFor(method, 700 + trial));
    int complete = 0;
    for (const auto& [data, caseKey] : cases) {
        const auto length = static_cast<std::int32_t>(caseKey.size());
        auto status = static_cast<EnvelopeStatus>(-1);  // must be set by the call
        const Bytes plain = method.cipher == Cipher::Aes
                                ? AesCbcDecryptString(data, U8(caseKey), length, status)
                                : BlowfishCbcDecryptString(data, U8(caseKey), length, status);
        const auto [streamPlain, streamStatus] = DecryptWithStatus(method, data, caseKey);
        EXPECT_EQ(plain, RunString(method, data, caseKey, 0)) << data.size();
        EXPECT_EQ(plain, streamPlain) << data.size();
        EXPECT_EQ(status, streamStatus) << data.size();
        complete += status == EnvelopeStatus::Complete;
    }
    // The empty input and the whole envelope at least; a cut one only by chance.
    EXPECT_GE(complete, 2);
}

// How often a wrong key is noticed: the closing block's count byte comes out random, and a count
// above B - 1 is the one sign of a wrong key the format has. Measured on the envelope itself,
// over thousands of random keys, texts of random lengths and random IVs, without the key derivation
// (a wrong password gives a key as random as these). The seed is fixed, so the figures, printed
// for the README, are the same on every run; the bounds are six standard deviations wide.
TEST(EnvelopeNoticeRate, WrongKeysAreNoticedAsOftenAsTheClosingCountAllows) {
    constexpr int kTrials = 20000;
    std::mt19937 engine(2026);
    // Captures the one engine by reference, so all readings and trials share a single sequence.
    // One more draw anywhere, or a change in their order, shifts every later value and with it the
    // printed figures.
    const auto randomBytes = [&engine](std::size_t count) {
        Bytes bytes(count, '\0');
        for (auto& b : bytes) b = static_cast<char>(engine());
        return bytes;
    };
    // Who wrote the envelope and who reads it are separate, so that a mix-up of ciphers can be
    // measured in the same loop as a wrong key.
    struct Reading {
        const char* name;
        Method written;
        Method read;
        double expected;  // the share of readings noticed
    };
    // An AES envelope always has a whole number of Blowfish blocks, so in that mix-up only the
    // count can give it away. The other way round the share comes to 0.5 + 0.46875 = 0.96875. Half
    // is a round figure: 104 of the 200 text lengths, those under 8 bytes or with n / 8 odd, fail
    // on length alone, which makes 0.97, well inside the tolerance.
    const Reading readings[] = {
        {"AES-128, wrong password", kMethods[0], kMethods[0], 15.0 / 16},
        {"AES-256, wrong password", kMethods[1], kMethods[1], 15.0 / 16},
        {"Blowfish-128, wrong password", kMethods[2], kMethods[2], 31.0 / 32},
        {"Blowfish-256, wrong password", kMethods[3], kMethods[3], 31.0 / 32},
        {"Blowfish-384, wrong password", kMethods[4], kMethods[4], 31.0 / 32},
        // Read with the other cipher: a Blowfish envelope is a whole number of AES blocks only
        // half the time, and is noticed for its length the other half.
        {"AES-256 code read as Blowfish-256", kMethods[1], kMethods[3], 31.0 / 32},
        {"Blowfish-256 code read as AES-256", kMethods[3], kMethods[1], 0.5 + 0.5 * 15.0 / 16},
    };
    for (const Reading& reading : readings) {
        int noticed = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            const Bytes plain = randomBytes(1 + engine() % 200);  // the window never encrypts an empty text
            const Bytes writeKey = randomBytes(reading.written.keyLength);
            // A random IV given directly: a fresh one stirs a machine snapshot, a hundred times the
            // cost of the rest, and is just as random for this purpose.
            const Bytes iv = randomBytes(reading.written.blockSize());
            const auto writeLength = static_cast<std::int32_t>(writeKey.size());
            const Bytes envelope = reading.written.cipher == Cipher::Aes
                                       ? AesCbcEncryptWithIv(plain, U8(writeKey), writeLength, U8(iv))
                                       : BlowfishCbcEncryptWithIv(plain, U8(writeKey), writeLength, U8(iv));
            const Bytes readKey = randomBytes(reading.read.keyLength);
            // Preset to Complete, so a call that failed to set it would count as not noticed and
            // pull the share down.
            EnvelopeStatus status = EnvelopeStatus::Complete;
            const auto length = static_cast<std::int32_t>(readKey.size());
            if (reading.read.cipher == Cipher::Aes) {
                AesCbcDecryptString(envelope, U8(readKey), length, status);
            } else {
                BlowfishCbcDecryptString(envelope, U8(readKey), length, status);
            }
            noticed += status == EnvelopeStatus::Malformed;
        }
        const double share = static_cast<double>(noticed) / kTrials;
        // Standard deviation of a share over independent trials. For 15/16 and 20000 trials it is
        // about 0.0017, so the check allows about 0.0103 either way; for 31/32 it allows about
        // 0.0074.
        const double deviation = std::sqrt(reading.expected * (1 - reading.expected) / kTrials);
        std::printf("%-36s noticed %5d of %d (%.2f %%; expected %.2f %%)\n", reading.name, noticed, kTrials,
                    100 * share, 100 * reading.expected);
        EXPECT_NEAR(share, reading.expected, 6 * deviation) << reading.name;
    }
}

// The filter, fed in spans of any size, gives the bytes of one pass of raw CBC over the whole
// input. Encryption uses a given IV so that both sides write the same envelope.
struct FilterRun {
    Bytes output;
    EnvelopeStatus status = EnvelopeStatus::Complete;
    // After each Update: how many input bytes have gone in and how many bytes have come out.
    std::vector<std::pair<std::size_t, std::size_t>> released;
};

EnvelopeCipher CipherOf(const Method& method) {
    return method.cipher == Cipher::Aes ? EnvelopeCipher::Aes : EnvelopeCipher::Blowfish;
}

// Each Update writes into a buffer of exactly the room the filter asks for, so that a write
// beyond it is caught by the sanitizers.
template <typename Filter>
void Feed(Filter& filter, const Bytes& data, const std::vector<std::size_t>& splits, FilterRun& run) {
    std::size_t offset = 0;
    std::size_t split = 0;
    while (offset < data.size()) {
        const std::size_t length = std::min(splits[split++ % splits.size()], data.size() - offset);
        std::vector<std::uint8_t> room(EnvelopeFilter::UpdateBound(length));
        const std::size_t written =
            filter.Update(std::span<const std::uint8_t>(U8(data) + offset, length), room.data());
        // A failed ASSERT leaves only this function; the caller still goes on to Finish, and its
        // comparison then fails too.
        ASSERT_LE(written, room.size());
        run.output.append(reinterpret_cast<const char*>(room.data()), written);
        offset += length;
        run.released.emplace_back(offset, run.output.size());
    }
}

FilterRun EncryptInSpans(const Method& method, const Bytes& data, const Bytes& key, const Bytes& iv,
                         const std::vector<std::size_t>& splits) {
    EnvelopeEncryptor encryptor(CipherOf(method), U8(key), static_cast<std::int32_t>(key.size()));
    // Must come before the first Update, because the opening block, which is the enciphered IV,
    // already comes out with that call.
    encryptor.UseGivenIv(U8(iv));
    FilterRun run;
    Feed(encryptor, data, splits, run);
    encryptor.Finish(run.output);
    return run;
}

FilterRun DecryptInSpans(const Method& method, const Bytes& data, const Bytes& key,
                         const std::vector<std::size_t>& splits) {
    EnvelopeDecryptor decryptor(CipherOf(method), U8(key), static_cast<std::int32_t>(key.size()));
    FilterRun run;
    Feed(decryptor, data, splits, run);
    // Only at the end is it known which block was the closing one, so Finish delivers the
    // remaining text and the verdict together. The text released by earlier Updates has gone out
    // before any verdict exists.
    run.status = decryptor.Finish(run.output);
    return run;
}

// The envelope built from raw CBC, apart from the envelope's own code: the enciphered IV, then
// the whole blocks and the closing block chained from it.
Bytes ExpectedEnvelope(const Method& method, const Bytes& plain, const Bytes& key, const Bytes& iv) {
    if (plain.empty()) {
        return Bytes();
    }
    const std::size_t B = method.blockSize();
    const std::size_t whole = plain.size() / B * B;
    const Bytes opening = RawCbc(method, key, Bytes(B, '\0'), iv, true);
    return opening + RawCbc(method, key, opening,
                            plain.substr(0, whole) + ClosingPlaintext(method, plain.substr(whole)), true);
}

// The ways of cutting an input into Update calls: even spans around the block and piece sizes,
// and uneven ones that put the cuts everywhere within blocks.
std::vector<std::vector<std::size_t>> SplitsFor(std::size_t B) {
    std::vector<std::vector<std::size_t>> splits;
    // The last size is larger than any input used with these splits, so it stands for everything
    // in a single Update. The sizes next to B and 2 * B matter for decryption, which has to hold
    // back a whole block.
    for (const std::size_t size :
         {std::size_t{1}, B - 1, B, B + 1, 2 * B - 1, 2 * B, 2 * B + 1, std::size_t{4095}, std::size_t{4096},
          std::size_t{4097}, std::size_t{1} << 20}) {
        splits.push_back({size});
    }
    // These add up to 71, an odd number, so each round through the list starts at a different
    // offset within a block and the cuts move through all of them.
    splits.push_back({3, 1, 4, 1, 5, 9, 2, 6, 5, 35});
    // Starts with a span one byte short of a block and then the single byte that completes it. The
    // 4093 later makes a long span start and end away from the piece boundaries.
    splits.push_back({B - 1, 1, B + 1, 2 * B, 1, 4093, 7});
    return splits;
}

// Lengths up to two bytes either side of the block and piece boundaries, where a carry between
// Update calls is most easily miscounted.
std::vector<std::size_t> LengthsAroundBoundaries(std::size_t B) {
    std::vector<std::size_t> lengths;
    for (const std::size_t base : {std::size_t{0}, B, 2 * B, 3 * B, std::size_t{4096}, std::size_t{8192}}) {
        for (const std::size_t delta : {0, 1, 2}) {
            lengths.push_back(base + delta);
            // The test on base keeps the unsigned subtraction from wrapping around at base 0; the
            // test on delta avoids adding the base itself twice.
            if (base >= delta && delta > 0) lengths.push_back(base - delta);
        }
    }
    // With this length the opening block and the body together fill 4096 bytes exactly, and the
    // closing block is the first thing after the boundary.
    lengths.push_back(4096 - B);
    lengths.push_back(3 * 4096 + 5);
    std::sort(lengths.begin(), lengths.end());
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

class EnvelopeFilterTest : public testing::TestWithParam<Method> {};

// One row per cipher, each with its longest key, keeps the many combinations of length and split
// affordable. Key length does not affect how the data are cut.
INSTANTIATE_TEST_SUITE_P(BothCiphers, EnvelopeFilterTest, testing::Values(kMethods[1], kMethods[4]),
                         [](const testing::TestParamInfo<Method>& info) { return info.param.name; });

// Also that every byte comes out as soon as it is certain: all but the partial block when
// encrypting, all but the last whole block and what follows it when decrypting.
TEST_P(EnvelopeFilterTest, AnySplitGivesTheEnvelopeOfRawCbc) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 40);
    const Bytes iv = RandomBytes(B, 41);
    for (const std::size_t n : LengthsAroundBoundaries(B)) {
        const Bytes plain = RandomBytes(n, 42 + static_cast<std::uint32_t>(n));
        const Bytes envelope = ExpectedEnvelope(method, plain, key, iv);
        for (const auto& splits : SplitsFor(B)) {
            const std::string where = "n=" + std::to_string(n) + " first span " + std::to_string(splits[0]);
            const FilterRun encrypted = EncryptInSpans(method, plain, key, iv, splits);
            EXPECT_EQ(encrypted.output, envelope) << where;
            for (const auto& [in, out] : encrypted.released) {
                // The opening block comes out with the first Update, however short. With AES, 20
                // bytes in give 16 for the opening block and 16 for the one full block, and the
                // other 4 wait.
                EXPECT_EQ(out, in / B * B + B) << where << " after " << in;
            }
            const FilterRun decrypted = DecryptInSpans(method, envelope, key, splits);
            EXPECT_EQ(decrypted.output, plain) << where;
            EXPECT_EQ(decrypted.status, EnvelopeStatus::Complete) << where;
            for (const auto& [in, out] : decrypted.released) {
                // The last whole block might be the closing one, so it is held until more arrives
                // or Finish is called. With AES, 47 bytes in are two whole blocks and release
                // nothing, while 80 are five and release 48.
                EXPECT_EQ(out, in / B >= 2 ? (in / B - 2) * B : 0) << where << " after " << in;
            }
        }
    }
}

// Every cut into two Update calls of envelopes that are whole, cut short, padded or read with the
// wrong key: the bytes and the status that raw CBC says they have.
TEST_P(EnvelopeFilterTest, EveryCutOfADecryptionGivesTheBytesAndStatusOfRawCbc) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 43);
    const Bytes envelope = ExpectedEnvelope(method, RandomBytes(3 * B + 3, 44), key, RandomBytes(B, 45));
    std::vector<std::pair<Bytes, Bytes>> cases;  // data, key
    cases.emplace_back(envelope, key);
    // Runs down to an envelope cut to nothing, which counts as Complete like any empty input.
    for (std::size_t cut = 1; cut <= envelope.size(); ++cut) {
        cases.emplace_back(envelope.substr(0, envelope.size() - cut), key);
    }
    cases.emplace_back(envelope + "x", key);
    cases.emplace_back(envelope + Bytes(B - 1, 'y'), key);
    for (std::uint32_t trial = 0; trial < 8; ++trial)
        cases.emplace_back(envelope, KeyFor(method, 800 + trial));
    int malformed = 0;
    for (const auto& [data, caseKey] : cases) {
        const auto [expected, expectedStatus] = ExpectedDecryption(method, data, caseKey);
        malformed += expectedStatus == EnvelopeStatus::Malformed;
        for (std::size_t cut = 0; cut <= data.size(); ++cut) {
            // The first span ends at the cut and the second, limited by Feed to what is left,
            // takes the rest. The lower limit of 1 replaces an empty first span, so cuts 0 and 1
            // do the same, and a cut at the very end makes one call only.
            const FilterRun run =
                DecryptInSpans(method, data, caseKey, {std::max<std::size_t>(cut, 1), data.size()});
            EXPECT_EQ(run.output, expected) << "length " << data.size() << " cut " << cut;
            EXPECT_EQ(run.status, expectedStatus) << "length " << data.size() << " cut " << cut;
        }
    }
    EXPECT_GE(malformed, static_cast<int>(envelope.size()) + 2);  // every cut and padded one at least
}

// No IV is given here, so the encryptor draws its own. The text goes through the Update that
// returns a string, then the one that appends to a string, and last the Finish that returns one;
// the three results have to join up into one envelope.
TEST_P(EnvelopeFilterTest, FreshIvsDecryptThroughTheStringForm) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 46);
    const Bytes plain = RandomBytes(5000, 47);
    EnvelopeEncryptor encryptor(CipherOf(method), U8(key), method.keyLength);
    Bytes envelope = encryptor.Update(std::span<const std::uint8_t>(U8(plain), 100));
    encryptor.Update(std::span<const std::uint8_t>(U8(plain) + 100, plain.size() - 100), envelope);
    envelope += encryptor.Finish();
    EXPECT_EQ(RunString(method, envelope, key, 0), plain);
    EXPECT_NE(envelope, RunString(method, plain, key, 1));
}

// The plain length is that of the generated text. When an envelope is to be decrypted, that text
// is encrypted first, and the percentages then refer to the longer envelope.
struct ProgressCase {
    const char* name;
    std::size_t plainLength;
    bool decryptEnvelope;
    std::uint8_t direction;
    std::vector<int> expected;
};

void PrintTo(const ProgressCase& testCase, std::ostream* out) { *out << testCase.name; }

class ProgressTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTest, ReportsThePercentagesOfAWindow) {
    const ProgressCase& testCase = GetParam();
    // An AES row, to match EnvelopeCipher::Aes given to the filters below; changing one requires
    // changing the other.
    const Method& method = kMethods[0];
    const Bytes key = KeyFor(method, 20);
    Bytes data = RandomBytes(testCase.plainLength, 21);
    if (testCase.decryptEnvelope) {
        data = RunString(method, data, key, 1);
    }
    std::vector<int> percents;
    const ProgressDirection expectedDirection =
        testCase.direction == 1 ? ProgressDirection::Encrypting : ProgressDirection::Decrypting;
    // Holds references to the list and the expected direction. The stream run and all filter runs
    // below report into the same list, which is why it is cleared before each span size.
    const ProgressCallback record = [&](int percent, ProgressDirection direction) {
        percents.push_back(percent);
        EXPECT_EQ(direction, expectedDirection);
    };
    std::istringstream input(data);
    std::ostringstream output;
    RunStream(method, record, input, output, key, testCase.direction);
    EXPECT_EQ(percents, testCase.expected);

    // The filter told the length reports the same, however the data are cut.
    for (const std::size_t span :
         {std::size_t{1000}, std::size_t{4096}, std::size_t{5000}, std::size_t{1} << 20}) {
        percents.clear();
        std::string out;
        // Takes the common base class, so the encryptor and the decryptor are fed by the same
        // loop. For empty data the loop makes no call.
        const auto feed = [&](EnvelopeFilter& filter) {
            for (std::size_t offset = 0; offset < data.size(); offset += span) {
                filter.Update(
                    std::span<const std::uint8_t>(U8(data) + offset, std::min(span, data.size() - offset)),
                    out);
            }
        };
        if (testCase.direction == 1) {
            EnvelopeEncryptor encryptor(EnvelopeCipher::Aes, U8(key), method.keyLength, record, data.size());
            feed(encryptor);
            encryptor.Finish(out);
        } else {
            EnvelopeDecryptor decryptor(EnvelopeCipher::Aes, U8(key), method.keyLength, record, data.size());
            feed(decryptor);
            decryptor.Finish(out);
        }
        EXPECT_EQ(percents, testCase.expected) << "spans of " << span;
        // An encryption cannot be compared byte for byte with the stream's, as each has its own
        // IV, so it is decrypted again. A decryption has one possible result and is compared
        // directly.
        if (testCase.direction == 1) {
            EXPECT_EQ(RunString(method, out, key, 0), data);
        } else {
            EXPECT_EQ(out, output.str());
        }
    }
}

// Expected lists are a 0 at the start, one value after each piece of 4096 bytes, and a closing
// 100. Progress counts pieces, not bytes: 8193 bytes are three pieces, so the first gives 33,
// where bytes would give 50. Halves round to even, so one of eight pieces, 12.5, gives 12 and
// three, 37.5, give 38. Decrypting 4096 bytes of text means 4128 bytes of envelope, hence two
// pieces. Empty input reports nothing.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ProgressTest,
    testing::Values(
        ProgressCase{"ThreePieces", 2 * 4096 + 1, false, 1, {0, 33, 67, 100, 100}},
        ProgressCase{"OnePiece", 100, false, 1, {0, 100, 100}},
        ProgressCase{"FullSinglePiece", 4096, false, 1, {0, 100, 100}},
        ProgressCase{
            "EightPiecesRoundHalfToEven", 8 * 4096, false, 1, {0, 12, 25, 38, 50, 62, 75, 88, 100, 100}},
        ProgressCase{"DecryptTwoPieces", 4096, true, 0, {0, 50, 100, 100}},
        ProgressCase{"DecryptDirectionTwo", 4096, true, 2, {0, 50, 100, 100}},
        ProgressCase{"EmptyEncrypt", 0, false, 1, {}}, ProgressCase{"EmptyDecrypt", 0, true, 0, {}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// The string forms, given a callback, report what the stream forms report, and give the same bytes.
TEST_P(EnvelopeTest, StringFormsReportTheProgressOfTheStreamForms) {
    const Method& method = GetParam();
    const Bytes key = KeyFor(method, 24);
    const auto length = static_cast<std::int32_t>(key.size());
    const Bytes plain = RandomBytes(5 * 4096 + 7, 25);
    std::vector<std::pair<int, ProgressDirection>> fromString;
    std::vector<std::pair<int, ProgressDirection>> fromStream;
    // The returned callback keeps a reference to the list, so both lists must outlive the calls
    // that report into them.
    const auto recordInto = [](auto& list) {
        return [&list](int percent, ProgressDirection direction) { list.emplace_back(percent, direction); };
    };
    const Bytes envelope = method.cipher == Cipher::Aes
                               ? AesCbcString(plain, U8(key), length, 1, recordInto(fromString))
                               : BlowfishCbcString(plain, U8(key), length, 1, recordInto(fromString));
    std::istringstream plainInput(plain);
    std::ostringstream ignored;
    RunStream(method, recordInto(fromStream), plainInput, ignored, key, 1);
    EXPECT_EQ(fromString, fromStream);
    // Two empty lists would also be equal, and so would two with just a start and an end. This
    // makes sure values in between were reported; with six pieces there are eight in all.
    ASSERT_GE(fromString.size(), 3U);

    fromString.clear();
    fromStream.clear();
    // Preset to the wrong answer, so the check below passes only if the call sets it.
    EnvelopeStatus status = EnvelopeStatus::Malformed;
    const Bytes decrypted =
        method.cipher == Cipher::Aes
            ? AesCbcDecryptString(envelope, U8(key), length, status, recordInto(fromString))
            : BlowfishCbcDecryptString(envelope, U8(key), length, status, recordInto(fromString));
    EXPECT_EQ(decrypted, plain);
    EXPECT_EQ(status, EnvelopeStatus::Complete);
    std::istringstream envelopeInput(envelope);
    // Appends the decrypted text to the stream already used above. Its contents are never read;
    // only the reports count.
    RunStream(method, recordInto(fromStream), envelopeInput, ignored, key, 0);
    EXPECT_EQ(fromString, fromStream);
    EXPECT_EQ(fromString.front().second, ProgressDirection::Decrypting);
}

// The pipe cannot be asked for its length, so there is no total from which to work out a
// percentage. Three full pieces pass without a value in between, and only the first and last
// reports remain.
TEST(EnvelopeProgress, WithoutAKnownSizeOnlyStartAndEnd) {
    const Method& method = kMethods[2];
    const Bytes key = KeyFor(method, 22);
    PipeBuffer pipe(RandomBytes(3 * 4096, 23));
    std::istream input(&pipe);
    std::ostringstream output;
    std::vector<int> percents;
    RunStream(
        method, [&](int percent, ProgressDirection) { percents.push_back(percent); }, input, output, key, 1);
    EXPECT_EQ(percents, (std::vector<int>{0, 100}));
}

// A whole envelope that fills its pieces exactly, followed by a fragment shorter than a block: the
// fragment sits alone in the piece read ahead, and the envelope before it must still be told not
// whole, by every form that reports a status, while its text comes out in full.
TEST_P(EnvelopeTest, WholePiecesFollowedByAStrayFragmentAreNotWhole) {
    const Method& method = GetParam();
    const std::size_t B = method.blockSize();
    const Bytes key = KeyFor(method, 14);
    for (const std::size_t pieces : {1, 2}) {
        // Chosen so that the envelope ends exactly on a piece boundary: for one piece and AES,
        // 4079 bytes are 254 whole blocks and a tail of 15, and 254 + 2 blocks of 16 are 4096. The
        // assertion below guards this, as the test would otherwise miss its case.
        const Bytes plain = RandomBytes(pieces * 4096 - B - 1, 40 + static_cast<std::uint32_t>(pieces));
        const Bytes envelope = RunString(method, plain, key, 1);
        ASSERT_EQ(envelope.size(), pieces * 4096);
        for (std::size_t stray = 1; stray < B; ++stray) {
            SCOPED_TRACE(testing::Message() << pieces << " pieces and " << stray << " stray bytes");
            const Bytes data = envelope + RandomBytes(stray, 50 + static_cast<std::uint32_t>(stray));
            const auto [streamPlain, streamStatus] = DecryptWithStatus(method, data, key);
            EXPECT_EQ(streamStatus, EnvelopeStatus::Malformed);
            EXPECT_EQ(streamPlain, plain);

            PipeBuffer pipe(data);
            std::istream pipeInput(&pipe);
            std::ostringstream fromPipe;
            EXPECT_EQ(RunStream(method, ProgressCallback(), pipeInput, fromPipe, key, 0),
                      EnvelopeStatus::Malformed);
            EXPECT_EQ(fromPipe.str(), plain);

            // Preset to the status that would be wrong here, so leaving it untouched is caught.
            auto status = EnvelopeStatus::Complete;
            const auto length = static_cast<std::int32_t>(key.size());
            const Bytes stringPlain = method.cipher == Cipher::Aes
                                          ? AesCbcDecryptString(data, U8(key), length, status)
                                          : BlowfishCbcDecryptString(data, U8(key), length, status);
            EXPECT_EQ(status, EnvelopeStatus::Malformed);
            EXPECT_EQ(stringPlain, plain);
        }
        // The envelope alone is whole, so the fragment is what was noticed.
        EXPECT_EQ(DecryptWithStatus(method, envelope, key).second, EnvelopeStatus::Complete);
    }
}

// Past a hundred pieces several pieces share a percentage: each is still reported once, in
// order, and every one from 0 to 100 is reached, before the closing 100.
TEST(EnvelopeProgress, MoreThanAHundredPiecesReportEachPercentageOnce) {
    // 102 entries: 0 to 100 once each, then the closing 100. Of 250 pieces each is worth 0.4
    // percent, so the first still rounds to 0 and is not reported again, while no whole percentage
    // is stepped over. The envelope, two blocks longer, makes 251 pieces.
    std::vector<int> expected;
    for (int percent = 0; percent <= 100; ++percent) expected.push_back(percent);
    expected.push_back(100);
    for (const Method& method : {kMethods[1], kMethods[3]}) {
        const Bytes key = KeyFor(method, 24);
        const Bytes plain = RandomBytes(250 * 4096, 25);
        const Bytes envelope = RunString(method, plain, key, 1);
        for (const std::uint8_t direction : {1, 0}) {
            SCOPED_TRACE(testing::Message()
                         << method.name << (direction == 1 ? " encrypting" : " decrypting"));
            std::vector<int> percents;
            std::istringstream input(direction == 1 ? plain : envelope);
            std::ostringstream output;
            RunStream(
                method, [&](int percent, ProgressDirection) { percents.push_back(percent); }, input, output,
                key, direction);
            EXPECT_EQ(percents, expected);
        }
    }
}

// A length told is only a pace: the tool tells one estimated from the file's size. Too small a
// one reaches 100 early and stays there; too large a one never gets there before the end.
TEST(EnvelopeProgress, AFilterToldAWrongLengthOrNoneStillStartsAndEnds) {
    const Method& method = kMethods[2];
    const Bytes key = KeyFor(method, 24);
    const Bytes data = RandomBytes(3 * 4096, 25);
    // The data are three pieces long. An absent length and a length of 0 behave alike, with no
    // values in between. Told one piece, the first already gives 100 and the other two add
    // nothing; told eight, the three give 12, 25 and 38 before the closing 100.
    const struct {
        std::optional<std::uint64_t> told;
        std::vector<int> expected;
    } cases[] = {
        {std::nullopt, {0, 100}},
        {0, {0, 100}},
        {4096, {0, 100, 100}},
        {8 * 4096, {0, 12, 25, 38, 100}},
    };
    for (const auto& testCase : cases) {
        std::vector<int> percents;
        EnvelopeEncryptor encryptor(
            EnvelopeCipher::Blowfish, U8(key), method.keyLength,
            [&](int percent, ProgressDirection) { percents.push_back(percent); }, testCase.told);
        Bytes envelope = encryptor.Update(std::span<const std::uint8_t>(U8(data), data.size()));
        encryptor.Finish(envelope);
        EXPECT_EQ(percents, testCase.expected)
            << (testCase.told ? static_cast<long long>(*testCase.told) : -1);
        EXPECT_EQ(RunString(method, envelope, key, 0), data);
    }
}

// Once an envelope is done with, no round key of its AES schedule is left in the memory that held
// it: the filter is made in storage of the test's own, used, destroyed, and the storage searched
// for each round key before it is handed back.
template <typename Filter>
void CheckScheduleWipedWhenDone(std::int32_t keyLength, std::uint8_t direction) {
    // Big enough for the longest AES key; for 16-byte keys the first half is used. The multiplier
    // is odd, so all 32 bytes differ and no round key of the beginning can match a run of equal
    // bytes by accident.
    std::uint8_t key[32];
    for (std::size_t i = 0; i < sizeof key; ++i) {
        key[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
    }
    AesKeySchedule expected{};
    // A reference copy of the schedule the filter is expected to hold. The direction has to fit
    // the filter type, 1 for the encryptor and 0 for the decryptor, because the search compares
    // the stored round keys byte for byte.
    AesExpandKey(key, keyLength, expected, direction);
    // Looks at every byte offset, so it does not depend on where in the object the schedule lies.
    const auto holds = [](const unsigned char* storage, std::size_t size, const std::uint8_t* roundKey) {
        return std::search(storage, storage + size, roundKey, roundKey + 16) != storage + size;
    };
    // Placement new needs storage aligned for the filter. As the array belongs to this function,
    // it can still be examined after the filter has been destroyed.
    alignas(Filter) unsigned char storage[sizeof(Filter)];
    Filter* filter = new (storage) Filter(EnvelopeCipher::Aes, key, keyLength);
    const Bytes text(100, 'x');
    filter->Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    int found = 0;
    // AES uses one round key more than it has rounds, hence the inclusive bound: 11 keys for a
    // 16-byte key and 15 for a 32-byte one.
    for (int round = 0; round <= expected.rounds; ++round) {
        found += holds(storage, sizeof storage, expected.roundKeys + 16 * round) ? 1 : 0;
    }
    // Without this check the search after destruction could succeed for the wrong reason, for
    // instance if the schedule were kept on the heap, outside the searched storage.
    ASSERT_EQ(found, expected.rounds + 1) << "the schedule is not where the search can find it";
    // Called by hand because placement new has no matching delete. It ends the filter's life but
    // leaves the storage in place to be searched.
    filter->~Filter();
    for (int round = 0; round <= expected.rounds; ++round) {
        EXPECT_FALSE(holds(storage, sizeof storage, expected.roundKeys + 16 * round))
            << "round key " << round << " of a " << keyLength * 8 << "-bit key, direction " << int{direction};
    }
    // The reference copy holds the same round keys, so it is erased as well once the comparisons
    // are done.
    SecureZero(&expected, sizeof expected);
}

TEST(EnvelopeFilter, TheAesScheduleIsWipedWhenTheEnvelopeIsDone) {
    for (const std::int32_t keyLength : {16, 32}) {
        CheckScheduleWipedWhenDone<EnvelopeEncryptor>(keyLength, 1);
        CheckScheduleWipedWhenDone<EnvelopeDecryptor>(keyLength, 0);
    }
}

}  // namespace
}  // namespace veilscript
