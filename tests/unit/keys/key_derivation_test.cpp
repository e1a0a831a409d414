#include "keys/key_derivation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hash/cpu_features.h"
#include "keys/hash_policies.h"
#include "keys/key_derivation_steps.h"
#include "keys/random_pool.h"
#include "keys/random_pool_steps.h"

namespace veilscript {
namespace {

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

// The key size is part of the span's type, so a function can be paired only with a buffer of
// exactly that size.
template <std::size_t kSize>
using KeyFunction = void (*)(std::string_view, std::span<std::uint8_t, kSize>);

template <std::size_t kSize>
std::string DeriveHex(KeyFunction<kSize> derive, std::string_view password) {
    std::array<std::uint8_t, kSize> key{};
    derive(password, key);
    return Hex(key.data(), kSize);
}

std::string Key128(std::string_view password) { return DeriveHex<16>(DeriveKey128, password); }

const std::string kPassword128 = "550432f12b813761ca40bda5ca7490db";
const std::string kPassword256 = "bdb3ade091e0f05a886b2f2a3d5af134c0ada610413a825517fdfa47a78de76f";
const std::string kPassword384 =
    "1fd25f6b7c8954c0d0e88402af157c82615ffd85b23d615d583d0b8975c4027c018e864bbc3e4286934bfa44e114aa98";

TEST(DeriveKey, ReferenceKeysOfPassword) {
    const std::string key128 = DeriveHex<16>(DeriveKey128, "password");
    const std::string key256 = DeriveHex<32>(DeriveKey256, "password");
    const std::string key384 = DeriveHex<48>(DeriveKey384, "password");
    EXPECT_EQ(key128, kPassword128);
    EXPECT_EQ(key256, kPassword256);
    EXPECT_EQ(key384, kPassword384);
    // one procedure over three hashes still gives unrelated keys
    EXPECT_NE(key256.substr(0, key128.size()), key128);
    // Keys differ in length, so the longer one is cut to the shorter one's digits. Comparing them
    // whole would succeed on length alone.
    EXPECT_NE(key384.substr(0, key256.size()), key256);
}

TEST(DeriveKey, PortableHashPathGivesTheSameKey) {
    SetShaExtensionsEnabled(false);
    const std::string key = Key128("password");
    SetShaExtensionsEnabled(true);
    EXPECT_EQ(key, kPassword128);
}

// Random passwords of any bytes and lengths (beyond one hash block too) derive the same keys on
// the portable path as on the processor's extensions.
TEST(DeriveKey, RandomPasswordsGiveTheSameKeysOnBothPaths) {
    std::mt19937 random(1216);
    std::uniform_int_distribution<int> byteValue(0, 255);
    // Goes past both 64 and 128 bytes, and includes the empty password.
    std::uniform_int_distribution<int> length(0, 160);
    for (int p = 0; p < 12; ++p) {
        std::string password(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : password) {
            c = static_cast<char>(byteValue(random));
        }
        std::array<std::string, 2> keys;
        // The password stays the same for both rounds; slot 0 receives the portable key and slot 1
        // the one derived with extensions enabled.
        for (const bool extensions : {false, true}) {
            SetShaExtensionsEnabled(extensions);
            // each key size in turn: a derivation takes long enough that one per password will do
            std::string& key = keys[extensions ? 1 : 0];
            // Depends on the password's number and not on the path, so both slots hold keys of the
            // same size. Twelve passwords give four for each size.
            switch (p % 3) {
                case 0:
                    key = DeriveHex<16>(DeriveKey128, password);
                    break;
                case 1:
                    key = DeriveHex<32>(DeriveKey256, password);
                    break;
                default:
                    key = DeriveHex<48>(DeriveKey384, password);
                    break;
            }
        }
        SetShaExtensionsEnabled(true);
        EXPECT_EQ(keys[0], keys[1]) << "password " << p << " of " << password.size() << " bytes";
    }
}

TEST(DeriveKey, WritesOnlyTheKeyBytesAndRepeats) {
    // Sixteen bytes for the key and eight guard bytes behind it, which must still read 0xEE
    // afterwards.
    std::array<std::uint8_t, 24> buffer;
    buffer.fill(0xEE);
    DeriveKey128("password", std::span<std::uint8_t, 16>(buffer.data(), 16));
    EXPECT_EQ(Hex(buffer.data(), 16), kPassword128);
    for (std::size_t i = 16; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], 0xEE) << i;
    }
}

TEST(DeriveKey, EveryBitOfThePasswordCounts) {
    // The explicit length is needed because the text contains a zero byte, at which the plain
    // constructor would stop.
    const std::string base("\x80p\xFFss\x00w", 7);
    const std::string baseKey = Key128(base);
    std::vector<std::string> keys = {baseKey};
    // Picks the top bit of the first byte (0x80 becomes 0x00), the lowest bit of an 's' (0x73
    // becomes 0x72) and a bit of the zero byte (0x00 becomes 0x10). Sign handling, ordinary text
    // and an embedded terminator are thus all touched.
    for (const auto& [position, bit] : {std::pair{0, 7}, std::pair{3, 0}, std::pair{5, 4}}) {
        std::string changed = base;
        changed[position] = static_cast<char>(changed[position] ^ (1 << bit));
        const std::string key = Key128(changed);
        // Compares with all keys so far, so two changed passwords may not share a key either.
        for (const auto& earlier : keys) {
            EXPECT_NE(key, earlier) << "byte " << position << " bit " << bit;
        }
        keys.push_back(key);
    }
}

TEST(DeriveKey, EmptyAndLongPasswordsDerive) {
    const std::string empty = Key128("");
    const std::string longPassword(200, 'x');
    std::string longChanged = longPassword;
    longChanged.back() = 'y';  // past the first hash block: the whole password is hashed
    const std::string longKey = Key128(longPassword);
    EXPECT_NE(empty, kPassword128);
    EXPECT_NE(longKey, empty);
    EXPECT_NE(longKey, Key128(longChanged));
}

std::vector<std::uint8_t> OpensslDigest(const EVP_MD* type, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> digest(static_cast<std::size_t>(EVP_MD_get_size(type)));
    unsigned int length = 0;
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
    // test goes on.
    EXPECT_EQ(EVP_Digest(data, size, digest.data(), &length, type, nullptr), 1);
    return digest;
}

// Runs the steps one by one: both intermediate digests must be the standard ones, and the
// steps together must still give the reference key.
template <typename Hash>
void CheckIntermediateDigests(const EVP_MD* type, std::string_view password, const std::string& expectedKey) {
    using Derivation = derivation_detail::PoolKeyDerivation<Hash>;
    Derivation derivation;
    const auto* passwordBytes = reinterpret_cast<const std::uint8_t*>(password.data());

    // The stages work on state held in the derivation object, so their order matters: a digest may
    // be read only after the stage that computes it.
    derivation.HashPassword(password);
    const auto& first = derivation.FirstDigest();
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()),
              OpensslDigest(type, passwordBytes, password.size()));

    derivation.SeedAndFillBuffer();
    derivation.ReworkBuffer();
    derivation.StirBuffer();
    derivation.HashBuffer();
    const auto& second = derivation.SecondDigest();
    // The reference hashes the buffer as it stands now, so this comparison belongs straight after
    // HashBuffer, before a later stage runs.
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.end()),
              OpensslDigest(type, derivation.Buffer(), Derivation::kBufferSize));

    std::array<std::uint8_t, Hash::kDigestSize> key{};
    // MixDigests writes the key bytes, and FinalLoop then transforms them in place. Comparing the
    // outcome with the reference ties the single stages to the public functions.
    derivation.MixDigests(key.data());
    Derivation::FinalLoop(key.data());
    EXPECT_EQ(Hex(key.data(), key.size()), expectedKey);
}

TEST(DeriveKeySteps, IntermediateDigestsAreStandard) {
    CheckIntermediateDigests<derivation_detail::Md5Hash>(EVP_md5(), "password", kPassword128);
    CheckIntermediateDigests<derivation_detail::Sha256Hash>(EVP_sha256(), "password", kPassword256);
    CheckIntermediateDigests<derivation_detail::Sha384Hash>(EVP_sha384(), "password", kPassword384);
}

// Rebuilds the closing loop with OpenSSL. FinalLoop is static and needs no earlier stage, so it
// can start from a chosen value.
TEST(DeriveKeySteps, FinalLoopHashesValueThenPassNumber) {
    using Derivation =
        derivation_detail::KeyDerivation<derivation_detail::Md5Hash, pool_detail::PoolGenerator>;
    std::array<std::uint8_t, 16> start{};
    for (std::size_t j = 0; j < start.size(); ++j) {
        // Gives 1, 4, 7 and so on up to 46, so swapped or dropped bytes would show.
        start[j] = static_cast<std::uint8_t>(3 * j + 1);
    }
    std::vector<std::uint8_t> expected(start.begin(), start.end());
    for (std::uint32_t pass = 1; pass <= Derivation::kFinalPasses; ++pass) {
        // Sixteen bytes of value and four of pass number, lowest byte first: pass 1 appends 01 00
        // 00 00. Numbering starts at 1 and includes kFinalPasses.
        std::uint8_t message[20];
        std::copy(expected.begin(), expected.end(), message);
        for (int b = 0; b < 4; ++b) {
            message[16 + b] = static_cast<std::uint8_t>(pass >> (8 * b));
        }
        expected = OpensslDigest(EVP_md5(), message, sizeof message);
    }
    // Overwrites start, which is why the expected value was built from a copy.
    Derivation::FinalLoop(start.data());
    EXPECT_EQ(std::vector<std::uint8_t>(start.begin(), start.end()), expected);
}

// The record's own stream, noting which record it draws from, so that a test can look at the
// generator's state when the derivation is done with it.
struct RecordingGenerator {
    using Record = RandomPool;
    RandomPool& record;
    static inline const RandomPool* lastRecord = nullptr;
    static inline std::size_t draws = 0;
    void Draw(std::uint8_t* out, std::size_t count) {
        lastRecord = &record;
        ++draws;
        pool_detail::DrawBytes(record, out, count);
    }
};

bool IsWiped(const RandomPool& record) {
    return record.counter == 0 &&
           std::all_of(std::begin(record.pool), std::end(record.pool), [](std::uint8_t b) { return b == 0; });
}

// Whoever reads the memory of the process later must not find the generator's state: it would let
// them redo the last steps of the derivation. It is wiped as soon as the digests are mixed, before
// the long closing loop, and the key is still the reference key.
template <typename Hash, typename Generator>
void CheckGeneratorWipedAfterMixing(const std::string& expectedKey) {
    derivation_detail::KeyDerivation<Hash, Generator> derivation;
    RecordingGenerator::lastRecord = nullptr;
    derivation.HashPassword("password");
    derivation.SeedAndFillBuffer();
    derivation.ReworkBuffer();
    derivation.StirBuffer();
    derivation.HashBuffer();
    ASSERT_NE(RecordingGenerator::lastRecord, nullptr);
    const RandomPool& record = *RecordingGenerator::lastRecord;
    EXPECT_FALSE(IsWiped(record));  // so that the check below can tell

    std::array<std::uint8_t, Hash::kDigestSize> key{};
    derivation.MixDigests(key.data());
    const std::size_t drawsWhenMixed = RecordingGenerator::draws;
    EXPECT_TRUE(IsWiped(record));
    decltype(derivation)::FinalLoop(key.data());
    EXPECT_EQ(RecordingGenerator::draws, drawsWhenMixed);
    EXPECT_EQ(Hex(key.data(), key.size()), expectedKey);
}

TEST(DeriveKeySteps, GeneratorIsWipedOnceTheDigestsAreMixed) {
    using Buffered = pool_detail::BufferedGenerator<RecordingGenerator>;
    CheckGeneratorWipedAfterMixing<derivation_detail::Md5Hash, RecordingGenerator>(kPassword128);
    CheckGeneratorWipedAfterMixing<derivation_detail::Md5Hash, Buffered>(kPassword128);
    CheckGeneratorWipedAfterMixing<derivation_detail::Sha256Hash, Buffered>(kPassword256);
    CheckGeneratorWipedAfterMixing<derivation_detail::Sha384Hash, Buffered>(kPassword384);
}

// A hash without a closing loop of its own, as the benchmark's other implementations are: the
// derivation then runs its own loop, which must give what the hashes' loops give.
template <typename Hash>
struct WithoutChainPasses {
    using Context = typename Hash::Context;
    static constexpr std::size_t kDigestSize = Hash::kDigestSize;
    static void Init(Context& context) { Hash::Init(context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        Hash::Update(context, data, count);
    }
    static void Final(Context& context, std::uint8_t* digest) { Hash::Final(context, digest); }
};

template <typename Hash>
void CheckGenericFinalLoop() {
    using Own = derivation_detail::KeyDerivation<Hash, pool_detail::PoolGenerator>;
    using Generic = derivation_detail::KeyDerivation<WithoutChainPasses<Hash>, pool_detail::PoolGenerator>;
    std::array<std::uint8_t, Hash::kDigestSize> own{};
    for (std::size_t j = 0; j < own.size(); ++j) own[j] = static_cast<std::uint8_t>(5 * j + 2);
    auto generic = own;
    Own::FinalLoop(own.data());
    Generic::FinalLoop(generic.data());
    EXPECT_EQ(Hex(generic.data(), generic.size()), Hex(own.data(), own.size()));
}

TEST(DeriveKeySteps, LoopForHashesWithoutTheirOwnGivesTheSameValue) {
    CheckGenericFinalLoop<derivation_detail::Md5Hash>();
    CheckGenericFinalLoop<derivation_detail::Sha256Hash>();
    CheckGenericFinalLoop<derivation_detail::Sha384Hash>();
}

}  // namespace
}  // namespace veilscript
