/*
 * Checks AES key expansion, single blocks and CBC chaining against known answers from a data file,
 * a slow byte-wise reference, OpenSSL, and each other. A key is expanded into a schedule that
 * carries its direction, and the same block and CBC calls then encrypt or decrypt according to it.
 * Tests built on the parameterized fixture run once on the lookup tables and once on the
 * processor's AES instructions. The choice between the two is a switch shared by the whole
 * process, so a test that turns it off has to turn it on again. Random data comes from fixed
 * seeds, which makes a failure repeatable.
 */
#include "cipher/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/aes_internal.h"

namespace veilscript {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Block = std::array<std::uint8_t, 16>;

// Reads two digits at a time. A last digit without a partner is dropped, so "0a1" gives the single
// byte 0A, and an empty field gives no bytes. std::stoi throws when a pair does not begin with a
// hex digit.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Needs at least 16 bytes, since copy_n does not look at the length of the source; anything past
// the sixteenth is ignored.
Block ToBlock(const Bytes& bytes) {
    Block block{};
    std::copy_n(bytes.begin(), 16, block.begin());
    return block;
}

// Takes the low eight bits of one draw per byte. The generator is passed by reference and moves on
// by count draws, so adding or reordering calls changes all the data a test makes afterwards.
Bytes RandomBytes(std::mt19937& random, std::size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The stated length is separate from the size of the buffer, so tests can pass zero, negative or
// uneven lengths. The buffer must still hold all the bytes the expansion reads for that length.
// Direction 1 encrypts; the tests use 0, 2 and 255 for decryption.
AesKeySchedule ExpandWithLength(const Bytes& key, std::int32_t keyLength, std::uint8_t direction) {
    AesKeySchedule schedule;
    AesExpandKey(key.data(), keyLength, schedule, direction);
    return schedule;
}

AesKeySchedule Expand(const Bytes& key, std::uint8_t direction) {
    return ExpandWithLength(key, static_cast<std::int32_t>(key.size()), direction);
}

// The block is taken by value and processed in place, so the caller's copy stays as it was and can
// be compared with the result.
Block Process(const AesKeySchedule& schedule, Block block) {
    AesProcessBlock(schedule, block.data());
    return block;
}

// Returns only the part in use: one 16-byte key more than there are rounds. Ten rounds give 176
// bytes and fourteen give 240.
Bytes RoundKeys(const AesKeySchedule& schedule) {
    return Bytes(schedule.roundKeys, schedule.roundKeys + 16 * (schedule.rounds + 1));
}

struct KnownAnswers {
    struct BlockVector {
        Bytes key;
        Block plaintext, ciphertext;
    };
    struct KeyVector {
        Bytes key;
        Bytes lastRoundKey;
    };
    std::vector<BlockVector> blocks;
    std::vector<KeyVector> keys;
};

// Reads lines of fields separated by blanks: a kind, a key and one or two values. Lines of any
// other kind are skipped. A file that cannot be opened gives empty lists and no error here, so the
// tests that call this check the number of entries before they loop over them.
KnownAnswers ReadKnownAnswers() {
    KnownAnswers answers;
    std::ifstream file(VEILSCRIPT_TEST_DATA_DIR "/aes_fips197.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind, key, first, second;
        fields >> kind >> key >> first >> second;
        if (kind == "block")
            answers.blocks.push_back({FromHex(key), ToBlock(FromHex(first)), ToBlock(FromHex(second))});
        if (kind == "lastroundkey") answers.keys.push_back({FromHex(key), FromHex(first)});
    }
    return answers;
}

// Every behavioural test runs once on the lookup tables and once on the AES instructions.
enum class Path { Tables, Instructions };

class AesPathTest : public ::testing::TestWithParam<Path> {
protected:
    // The switch is set first and then queried, because turning the instructions on has no effect
    // on a processor without them. Without the skip, the run named Instructions would go through
    // the tables a second time and still pass.
    void SetUp() override {
        SetAesInstructionsEnabled(GetParam() == Path::Instructions);
        if (GetParam() == Path::Instructions && !AesInstructionsActive()) {
            GTEST_SKIP() << "the processor has no AES instructions";
        }
    }
    // GoogleTest also calls this after a skip in SetUp, so the next test finds the switch on in
    // every case.
    void TearDown() override { SetAesInstructionsEnabled(true); }

    // GoogleTest makes a new fixture object for each test, so the table run and the instruction
    // run of a test draw the same keys and data.
    std::mt19937 random_{20240613};
};

INSTANTIATE_TEST_SUITE_P(BothPaths, AesPathTest, ::testing::Values(Path::Tables, Path::Instructions),
                         [](const auto& info) {
                             return info.param == Path::Tables ? "Tables" : "Instructions";
                         });

TEST_P(AesPathTest, ReproducesTheStandardExamplesInBothDirections) {
    const KnownAnswers answers = ReadKnownAnswers();
    ASSERT_EQ(answers.blocks.size(), 3u);
    for (const auto& vector : answers.blocks) {
        SCOPED_TRACE(vector.key.size());
        EXPECT_EQ(Process(Expand(vector.key, 1), vector.plaintext), vector.ciphertext);
        // Only the value 1 selects encryption; anything else has to decrypt, not just 0.
        for (const std::uint8_t direction : {0, 2, 255}) {
            EXPECT_EQ(Process(Expand(vector.key, direction), vector.ciphertext), vector.plaintext)
                << int(direction);
        }
    }
}

TEST(AesKeyExpansion, ReproducesTheStandardLastRoundKeys) {
    const KnownAnswers answers = ReadKnownAnswers();
    ASSERT_EQ(answers.keys.size(), 3u);
    for (const auto& vector : answers.keys) {
        const AesKeySchedule schedule = Expand(vector.key, 1);
        const Bytes roundKeys = RoundKeys(schedule);
        // Each round key is computed from earlier ones, so a slip anywhere in the expansion
        // normally carries through to the last key. The check after it covers the other end, where
        // the schedule must begin with the key itself.
        EXPECT_EQ(Bytes(roundKeys.end() - 16, roundKeys.end()), vector.lastRoundKey) << vector.key.size();
        EXPECT_TRUE(std::equal(vector.key.begin(), vector.key.end(), roundKeys.begin()));
    }
}

TEST(AesKeyExpansion, GivesBothDirectionsTheSameRoundKeys) {
    std::mt19937 random(7);
    for (const std::int32_t length : {16, 20, 24, 28, 32}) {
        const Bytes key = RandomBytes(random, static_cast<std::size_t>(length));
        const AesKeySchedule encrypt = Expand(key, 1);
        for (const std::uint8_t direction : {0, 2, 255}) {
            const AesKeySchedule decrypt = Expand(key, direction);
            EXPECT_EQ(decrypt.direction, direction);
            EXPECT_EQ(decrypt.rounds, encrypt.rounds);
            // Compares the whole array, unused entries included. A schedule whose keys were
            // reversed or transformed for decryption would fail here.
            EXPECT_EQ(0, std::memcmp(decrypt.roundKeys, encrypt.roundKeys, sizeof encrypt.roundKeys))
                << length;
        }
    }
}

TEST(AesKeyExpansion, MapsEveryKeyLengthToARoundCount) {
    // As long as the largest length in the table, so that no case claims more bytes than the
    // buffer has.
    const Bytes key(300, 0xA5);
    // The length is cut down to whole 4-byte words, held between 4 and 8, and the rounds are the
    // words plus 6. 23 bytes make 5 words and 11 rounds; -7 and 15 fall back to 4 words and 10
    // rounds; 48 and 300 stop at 8 words and 14 rounds.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-7, 10}, {0, 10},  {8, 10},  {15, 10}, {16, 10}, {19, 10}, {20, 11},  {23, 11},
        {24, 12}, {27, 12}, {28, 13}, {32, 14}, {35, 14}, {48, 14}, {300, 14},
    };
    for (const auto& [length, rounds] : cases)
        EXPECT_EQ(ExpandWithLength(key, length, 1).rounds, rounds) << length;
}

// A short key is zero-padded to four words; bytes past the key's word count are ignored; the
// round keys past the last used one stay zero.
TEST(AesKeyExpansion, PadsShortKeysAndIgnoresBytesBeyondTheKeyWords) {
    std::mt19937 random(11);
    const Bytes material = RandomBytes(random, 300);
    // Builds the regular key that an odd length should be equal to: the first count bytes, filled
    // up with zeros to 16. prefix(8) is eight bytes of material and eight zeros, while prefix(24)
    // is taken as it is.
    const auto prefix = [&material](std::size_t count) {
        Bytes key(material.begin(), material.begin() + static_cast<std::ptrdiff_t>(count));
        key.resize(std::max<std::size_t>(count, 16), 0);
        return key;
    };
    // Pairs a stated length with the key it must act like. 27 bytes are six whole words, so the
    // last three bytes are ignored, and a length of zero or less uses no material at all. Since
    // the material goes on after the stated length, an expansion that reads too far gives
    // different round keys.
    const std::pair<std::int32_t, Bytes> cases[] = {
        {8, prefix(8)},   {1, prefix(1)},   {0, Bytes(16, 0)}, {-3, Bytes(16, 0)},
        {17, prefix(16)}, {19, prefix(16)}, {25, prefix(24)},  {27, prefix(24)},
        {21, prefix(20)}, {31, prefix(28)}, {48, prefix(32)},  {300, prefix(32)},
    };
    for (const auto& [length, equivalent] : cases) {
        const AesKeySchedule odd = ExpandWithLength(material, length, 1);
        const AesKeySchedule even = Expand(equivalent, 1);
        EXPECT_EQ(odd.rounds, even.rounds) << length;
        EXPECT_EQ(0, std::memcmp(odd.roundKeys, even.roundKeys, sizeof odd.roundKeys)) << length;
        // With 10 rounds the first 176 bytes are in use, and everything after them must be zero.
        const std::size_t used = 16 * static_cast<std::size_t>(odd.rounds + 1);
        EXPECT_TRUE(
            std::all_of(odd.roundKeys + used, std::end(odd.roundKeys), [](auto b) { return b == 0; }));
    }
}

// An independent, byte-wise reading of the standard's key expansion, including the rule that
// only keys of 4 and 6 words skip the extra SubWord, for the five- and seven-word keys no
// published vector covers.
std::uint8_t ReferenceSbox(std::uint8_t x) {
    // Multiplication in the field of AES by shifting and adding. Each turn doubles a, and when the
    // top bit falls out the result is reduced with 0x1B: 0x80 doubled becomes 0x00 ^ 0x1B = 0x1B.
    // Addition is XOR, so nothing carries.
    const auto multiply = [](std::uint8_t a, std::uint8_t b) {
        std::uint8_t product = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (b >> bit & 1) product ^= a;
            a = static_cast<std::uint8_t>(a << 1 ^ (a & 0x80 ? 0x1B : 0));
        }
        return product;
    };
    std::uint8_t inverse = 0;
    // Finds the inverse by trying every nonzero factor until the product is 1, slow but
    // independent of any table. Zero has no inverse; the loop is then not entered, inverse stays 0
    // and the result is the constant 0x63.
    for (int y = 1; y < 256 && x != 0; ++y) {
        if (multiply(x, static_cast<std::uint8_t>(y)) == 1) inverse = static_cast<std::uint8_t>(y);
    }
    std::uint8_t result = 0x63;
    for (int bit = 0; bit < 8; ++bit) {
        // Each output bit is the XOR of five bits of the inverse, at distances 0, 4, 5, 6 and 7,
        // wrapping around at 8. For x = 1 the inverse is 1, which sets output bits 0 to 4, that is
        // 0x1F, and 0x63 ^ 0x1F = 0x7C.
        const int value = (inverse >> bit ^ inverse >> (bit + 4) % 8 ^ inverse >> (bit + 5) % 8 ^
                           inverse >> (bit + 6) % 8 ^ inverse >> (bit + 7) % 8) &
                          1;
        result ^= static_cast<std::uint8_t>(value << bit);
    }
    return result;
}

// Expects whole words and at least one of them, because nk is used as a divisor. The result has nk
// + 7 round keys of four words: 44 words for a 16-byte key and 60 for a 32-byte one, the same
// extent that RoundKeys returns, so the two can be compared directly.
Bytes ReferenceExpansion(const Bytes& key) {
    const std::size_t nk = key.size() / 4;
    const std::size_t words = 4 * (nk + 7);
    Bytes w(key);
    w.resize(4 * words);
    std::uint8_t rcon = 1;
    for (std::size_t i = nk; i < words; ++i) {
        std::uint8_t temp[4];
        std::copy_n(&w[4 * (i - 1)], 4, temp);
        // The first word of each group of nk is rotated left by one byte, substituted, and has the
        // round constant mixed into its first byte.
        if (i % nk == 0) {
            std::rotate(temp, temp + 1, temp + 4);
            for (auto& b : temp) b = ReferenceSbox(b);
            temp[0] ^= rcon;
            // Doubles the constant in the same field as above: 1, 2, 4 and so on to 0x80, then
            // 0x1B and 0x36. A 16-byte key needs ten of them and so goes past the point where the
            // reduction sets in.
            rcon = static_cast<std::uint8_t>(rcon << 1 ^ (rcon & 0x80 ? 0x1B : 0));
        } else if ((nk == 5 || nk > 6) && i % nk == 4) {
            for (auto& b : temp) b = ReferenceSbox(b);
        }
        // A new word is the word nk places back XORed with temp. That word always exists, because
        // the loop starts at nk, right after the key.
        for (int j = 0; j < 4; ++j) w[4 * i + j] = w[4 * (i - nk) + j] ^ temp[j];
    }
    return w;
}

TEST(AesKeyExpansion, MatchesAByteWiseReferenceForEveryWordCount) {
    std::mt19937 random(3);
    for (const std::size_t length : {16, 20, 24, 28, 32}) {
        for (int trial = 0; trial < 20; ++trial) {
            const Bytes key = RandomBytes(random, length);
            EXPECT_EQ(RoundKeys(Expand(key, 1)), ReferenceExpansion(key)) << length;
        }
    }
}

TEST_P(AesPathTest, DecryptionUndoesEncryptionForEveryRoundCount) {
    for (const std::size_t length : {16, 20, 24, 28, 32}) {
        const Bytes key = RandomBytes(random_, length);
        const AesKeySchedule encrypt = Expand(key, 1), decrypt = Expand(key, 0);
        for (int trial = 0; trial < 50; ++trial) {
            const Block plain = ToBlock(RandomBytes(random_, 16));
            const Block cipher = Process(encrypt, plain);
            // A block function that did nothing would pass the round trip below, so the ciphertext
            // must also differ from the plaintext.
            EXPECT_NE(cipher, plain);
            EXPECT_EQ(Process(decrypt, cipher), plain) << length;
        }
    }
}

// The two paths must agree on every key length, including the odd round counts no peer offers.
TEST(AesPaths, AgreeOnEveryRoundCount) {
    SetAesInstructionsEnabled(true);
    if (!AesInstructionsActive()) GTEST_SKIP() << "the processor has no AES instructions";
    std::mt19937 random(5);
    for (const std::size_t length : {16, 20, 24, 28, 32}) {
        const Bytes key = RandomBytes(random, length);
        for (const std::uint8_t direction : {1, 0}) {
            // One schedule serves both runs, so its layout must suit the tables and the
            // instructions alike.
            const AesKeySchedule schedule = Expand(key, direction);
            // 37 blocks are no multiple of 2, 4 or 8, so code that takes several blocks at a time
            // also has to deal with a remainder.
            Bytes instructions = RandomBytes(random, 16 * 37);
            Bytes tables = instructions;
            Block chainInstructions = ToBlock(RandomBytes(random, 16)), chainTables = chainInstructions;
            AesCbcRun(schedule, chainInstructions.data(), instructions.data(), 37);
            SetAesInstructionsEnabled(false);
            AesCbcRun(schedule, chainTables.data(), tables.data(), 37);
            // This test has no fixture to restore the switch. It must be on again before the next
            // round, or both runs would use the tables and agree without proving anything.
            SetAesInstructionsEnabled(true);
            EXPECT_EQ(instructions, tables) << length << " " << int(direction);
            EXPECT_EQ(chainInstructions, chainTables);
        }
    }
}

// XOR with zeros changes nothing, so one CBC step must equal the plain block operation in both
// directions.
TEST_P(AesPathTest, CbcStepWithZeroChainIsTheBlockOperation) {
    const Block zero{};
    for (const std::uint8_t direction : {1, 0}) {
        const AesKeySchedule schedule = Expand(RandomBytes(random_, 32), direction);
        const Block original = ToBlock(RandomBytes(random_, 16));
        Block stepped = original;
        AesCbcStep(schedule, zero.data(), stepped.data());
        EXPECT_EQ(stepped, Process(schedule, original)) << int(direction);
    }
}

TEST_P(AesPathTest, CbcStepXorsTheChainBeforeEncryptionAndAfterDecryption) {
    const Bytes key = RandomBytes(random_, 16);
    const AesKeySchedule encrypt = Expand(key, 1), decrypt = Expand(key, 0);
    const Block original = ToBlock(RandomBytes(random_, 16));
    const Block chain = ToBlock(RandomBytes(random_, 16));
    const Block chainBefore = chain;

    Block block = original;
    AesCbcStep(encrypt, chain.data(), block.data());
    Block mixed = original;
    // Works out the expected input by hand: when encrypting, the chain goes into the block before
    // the cipher.
    for (int i = 0; i < 16; ++i) mixed[i] ^= chain[i];
    EXPECT_EQ(block, Process(encrypt, mixed));

    AesCbcStep(decrypt, chain.data(), block.data());
    EXPECT_EQ(block, original);
    // A single step only reads its chain. Moving it on to the next block is left to the caller,
    // while AesCbcRun updates its chain itself.
    EXPECT_EQ(chain, chainBefore);
}

TEST_P(AesPathTest, CbcRunEqualsRepeatedSteps) {
    for (const std::size_t length : {16, 20, 24, 28, 32}) {
        const Bytes key = RandomBytes(random_, length);
        for (const std::uint8_t direction : {1, 0}) {
            const AesKeySchedule schedule = Expand(key, direction);
            // Starts at zero blocks, where data and chain must both stay as they are, and goes
            // through every length up to 20, so batches and remainders of many sizes occur.
            for (std::size_t count = 0; count <= 20; ++count) {
                // One byte in, so the blocks sit at an address no block type would choose.
                Bytes run = RandomBytes(random_, 16 * count + 1);
                Bytes stepped = run;
                Block runChain = ToBlock(RandomBytes(random_, 16)), stepChain = runChain;

                AesCbcRun(schedule, runChain.data(), run.data() + 1, count);
                for (std::size_t i = 0; i < count; ++i) {
                    std::uint8_t* block = stepped.data() + 1 + 16 * i;
                    Block ciphertext;
                    // The next chain value is the ciphertext of this block. When decrypting, that
                    // is the input, which the step is about to overwrite, so it has to be saved
                    // first.
                    std::copy_n(block, 16, ciphertext.begin());
                    AesCbcStep(schedule, stepChain.data(), block);
                    // When encrypting, the ciphertext exists only after the step and replaces the
                    // copy saved above.
                    if (direction == 1) std::copy_n(block, 16, ciphertext.begin());
                    stepChain = ciphertext;
                }
                // The leading byte outside the blocks is compared too, so a run that wrote in
                // front of its data would be noticed.
                EXPECT_EQ(run, stepped) << length << " " << int(direction) << " " << count;
                EXPECT_EQ(runChain, stepChain) << length << " " << int(direction) << " " << count;
            }
        }
    }
}

// OpenSSL serves as the oracle for the standard key lengths.
const EVP_CIPHER* OpenSslCipher(std::size_t keyLength, bool cbc) {
    // Any length other than 16 or 24 is taken as a 256-bit key, so callers must pass only 16, 24
    // or 32.
    switch (keyLength) {
        case 16:
            return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24:
            return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        default:
            return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
}

// A null iv selects ECB, which for one block is the bare block operation; with an iv the data is
// run through CBC. The data must be whole blocks, since nothing is padded and no final call is
// made.
Bytes OpenSslRun(const Bytes& key, const Bytes* iv, const Bytes& data, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    Bytes out(data.size() + 16);
    int written = 0;
    EXPECT_EQ(1, EVP_CipherInit_ex(context.get(), OpenSslCipher(key.size(), iv != nullptr), nullptr,
                                   key.data(), iv ? iv->data() : nullptr, encrypt ? 1 : 0));
    // With padding on, OpenSSL holds back the last block when decrypting, and the output of the
    // update call alone would be one block short.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EXPECT_EQ(
        1, EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

TEST_P(AesPathTest, AgreesWithOpenSslOnRandomKeysAndData) {
    for (const std::size_t length : {16, 24, 32}) {
        for (int trial = 0; trial < 1000; ++trial) {
            const Bytes key = RandomBytes(random_, length);
            const AesKeySchedule encrypt = Expand(key, 1), decrypt = Expand(key, 0);

            const Bytes plain = RandomBytes(random_, 16);
            const Block cipher = Process(encrypt, ToBlock(plain));
            // ASSERT ends the test at the first difference, which spares the log thousands of
            // failures with the same cause.
            ASSERT_EQ(Bytes(cipher.begin(), cipher.end()), OpenSslRun(key, nullptr, plain, true)) << length;
            ASSERT_EQ(Process(decrypt, cipher), ToBlock(plain));

            const Bytes iv = RandomBytes(random_, 16);
            // Gives 1 to 40 blocks.
            const std::size_t count = 1 + random_() % 40;
            const Bytes message = RandomBytes(random_, 16 * count);
            Bytes data = message;
            Block chain = ToBlock(iv);
            AesCbcRun(encrypt, chain.data(), data.data(), count);
            ASSERT_EQ(data, OpenSslRun(key, &iv, message, true)) << length << " " << count;
            // The run before has moved the chain on to its last ciphertext block, so it must be
            // set back to the iv before the same message is decrypted.
            chain = ToBlock(iv);
            AesCbcRun(decrypt, chain.data(), data.data(), count);
            ASSERT_EQ(data, message) << length << " " << count;

            // Random bytes taken as ciphertext test decryption on its own, without relying on
            // anything this code encrypted.
            const Bytes ciphertext = RandomBytes(random_, 16 * count);
            data = ciphertext;
            chain = ToBlock(iv);
            AesCbcRun(decrypt, chain.data(), data.data(), count);
            ASSERT_EQ(data, OpenSslRun(key, &iv, ciphertext, false)) << length << " " << count;
        }
    }
}

TEST(AesInstructionsSwitch, CanBeTurnedOffAndBackOn) {
    SetAesInstructionsEnabled(false);
    EXPECT_FALSE(AesInstructionsActive());
    // Turning the switch on only permits the instructions. Whether they are in use still depends
    // on the processor, so the expected value is worked out from its features and is not simply
    // true.
    SetAesInstructionsEnabled(true);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(AesInstructionsActive(), __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1"));
#else
    EXPECT_FALSE(AesInstructionsActive());
#endif
}

#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE
// The instruction code needs AES-NI and SSE4.1 both; a processor with one of them only (SSE4.1 is
// the commoner) must stay on the tables. Bit numbers as the processor manuals give them.
TEST(AesInstructionsSwitch, FollowTheFeatureBitsOfAnyProcessor) {
    constexpr std::uint32_t kSse41 = 1u << 19;
    constexpr std::uint32_t kAes = 1u << 25;
    constexpr std::uint32_t kAll = 0xFFFFFFFFu;
    // Besides each bit alone and both together, the table has all 32 bits set, and all but one of
    // the two needed. A check that looked at some other bit, or accepted either of the two, fails
    // on one of these rows.
    const struct {
        std::uint32_t leaf1Ecx;
        bool supported;
    } cases[] = {
        {0, false},   {kSse41, false},       {kAes, false},           {kAes | kSse41, true},
        {kAll, true}, {kAll & ~kAes, false}, {kAll & ~kSse41, false},
    };
    for (const auto& [leaf1Ecx, supported] : cases) {
        EXPECT_EQ(aes_instructions::SupportedBy(leaf1Ecx), supported) << std::hex << leaf1Ecx;
    }
}
#endif

// The environment is read once, at the engine's first use, so the check runs in a fresh process.
TEST(AesInstructionsSwitchDeathTest, EnvironmentTurnsTheInstructionsOffFromTheStart) {
    // The threadsafe style starts the test program afresh for the child, where the engine has not
    // yet been used. A plain fork would inherit whatever an earlier test had already made the
    // engine read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Must come before EXPECT_EXIT, so that the variable is in place when the child first asks the
    // engine. The child's exit status carries the answer back: 0 when the instructions are off.
    setenv("VEILSCRIPT_DISABLE_AES_INSTRUCTIONS", "1", 1);
    EXPECT_EXIT(std::exit(AesInstructionsActive() ? 1 : 0), ::testing::ExitedWithCode(0), "");
    // Removes the variable again, so that it does not reach processes started later from this one.
    unsetenv("VEILSCRIPT_DISABLE_AES_INSTRUCTIONS");
}

}  // namespace
}  // namespace veilscript
