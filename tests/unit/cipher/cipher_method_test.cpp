#include "cipher/cipher_method.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <type_traits>

#include "cipher/cbc_envelope.h"

namespace veilscript {
namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string hex;
    for (std::size_t k = 0; k < count; ++k) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bytes[k]);
        hex += digits;
    }
    return hex;
}

// The keys the derivations make from "password".
const std::string kKey128 = "550432f12b813761ca40bda5ca7490db";
const std::string kKey256 = "bdb3ade091e0f05a886b2f2a3d5af134c0ada610413a825517fdfa47a78de76f";
const std::string kKey384 =
    "1fd25f6b7c8954c0d0e88402af157c82615ffd85b23d615d583d0b8975c4027c018e864bbc3e4286934bfa44e114aa98";

struct MethodRow {
    int item;
    CipherMethod method;
    std::int32_t keyLength;
    EnvelopeCipher cipher;
    const std::string* key;
};

const MethodRow kRows[] = {
    {0, CipherMethod::Aes128, 16, EnvelopeCipher::Aes, &kKey128},
    {1, CipherMethod::Aes256, 32, EnvelopeCipher::Aes, &kKey256},
    {2, CipherMethod::Blowfish128, 16, EnvelopeCipher::Blowfish, &kKey128},
    {3, CipherMethod::Blowfish256, 32, EnvelopeCipher::Blowfish, &kKey256},
    {4, CipherMethod::Blowfish384, 48, EnvelopeCipher::Blowfish, &kKey384},
};

TEST(CipherMethodTable, PositionsKeyLengthsAndCiphers) {
    for (const MethodRow& row : kRows) {
        EXPECT_EQ(CipherMethodForItem(row.item), row.method) << row.item;
        EXPECT_EQ(KeyLengthOf(row.method), row.keyLength) << row.item;
        EXPECT_EQ(EnvelopeCipherOf(row.method), row.cipher) << row.item;
        EXPECT_EQ(UsesBlowfish(row.method), row.cipher == EnvelopeCipher::Blowfish) << row.item;
    }
    for (const int item : {-1, 5, 100}) {
        EXPECT_FALSE(CipherMethodForItem(item)) << item;
    }
}

// What the window's and the page's list show and the tool's name say the same as the figures the
// method runs with: the cipher and the key's bits.
TEST(CipherMethodTable, ListTextsAndToolNamesTellTheCipherAndTheKey) {
    for (const MethodRow& row : kRows) {
        const CipherMethodEntry& entry = kCipherMethods.at(static_cast<std::size_t>(row.item));
        const bool blowfish = row.cipher == EnvelopeCipher::Blowfish;
        const std::string bits = std::to_string(row.keyLength * 8);
        EXPECT_EQ(entry.listText, (blowfish ? "Blowfish " : "AES ") + bits + "-bit (CBC)") << row.item;
        EXPECT_EQ(entry.commandName, (blowfish ? "blowfish" : "aes") + bits) << row.item;
        EXPECT_EQ(UsesBlowfish(entry), blowfish) << row.item;
    }
    EXPECT_EQ(kCipherMethods.size(), std::size(kRows));
    // AES is the real protection, so it is what a user gets without choosing.
    EXPECT_EQ(EnvelopeCipherOf(kDefaultCipherMethod), EnvelopeCipher::Aes);
    EXPECT_EQ(KeyLengthOf(kDefaultCipherMethod), 32);
}

// One derivation per key length; the methods of one length share it.
TEST(CipherMethodTable, EachMethodDerivesItsKeyAndEnvelope) {
    for (const MethodRow& row : kRows) {
        CipherKey key;
        key.Derive(row.method, "password");
        ASSERT_EQ(key.Length(), row.keyLength);
        EXPECT_EQ(Hex(key.Bytes(), static_cast<std::size_t>(key.Length())), *row.key) << row.item;

        // The code is the envelope of the method's cipher under that key, read back by the plain
        // envelope and by the method's own decryption, whole.
        const std::string text = "A text of some forty bytes, give or take.";
        const std::string code = EncryptWithMethod(row.method, key, text);
        EXPECT_EQ(code.size(),
                  (text.size() / EnvelopeBlockSize(row.cipher) + 2) * EnvelopeBlockSize(row.cipher));
        const std::string plain = row.cipher == EnvelopeCipher::Aes
                                      ? AesCbcString(code, key.Bytes(), row.keyLength, 0)
                                      : BlowfishCbcString(code, key.Bytes(), row.keyLength, 0);
        EXPECT_EQ(plain, text) << row.item;
        EnvelopeStatus status = EnvelopeStatus::Malformed;
        EXPECT_EQ(DecryptWithMethod(row.method, key, code, status), text) << row.item;
        EXPECT_EQ(status, EnvelopeStatus::Complete) << row.item;

        // The filters give what the string forms give.
        EnvelopeEncryptor encryptor = MethodEncryptor(row.method, key);
        std::string viaFilter =
            encryptor.Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 7));
        encryptor.Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + 7, text.size() - 7),
                         viaFilter);
        encryptor.Finish(viaFilter);
        EnvelopeDecryptor decryptor = MethodDecryptor(row.method, key);
        std::string back =
            decryptor.Update(std::span(reinterpret_cast<const std::uint8_t*>(viaFilter.data()), 9));
        decryptor.Update(
            std::span(reinterpret_cast<const std::uint8_t*>(viaFilter.data()) + 9, viaFilter.size() - 9),
            back);
        EXPECT_EQ(decryptor.Finish(back), EnvelopeStatus::Complete) << row.item;
        EXPECT_EQ(back, text) << row.item;
    }
}

// Same password, same key length, other cipher: no message, and not the text.
TEST(CipherMethodTable, TheOtherCipherOfTheSameLengthReadsNoText) {
    CipherKey key;
    key.Derive(CipherMethod::Aes128, "password");
    const std::string text = "Secret text of a few blocks in length, more than two.";
    const std::string code = EncryptWithMethod(CipherMethod::Aes128, key, text);
    EnvelopeStatus status = EnvelopeStatus::Complete;
    EXPECT_NE(DecryptWithMethod(CipherMethod::Blowfish128, key, code, status), text);
}

TEST(CipherKeyLife, TheKeyCannotBeCopiedOrMoved) {
    static_assert(!std::is_copy_constructible_v<CipherKey> && !std::is_copy_assignable_v<CipherKey>);
    static_assert(!std::is_move_constructible_v<CipherKey> && !std::is_move_assignable_v<CipherKey>);
    CipherKey key;
    EXPECT_FALSE(key.Made());
    key.Derive(CipherMethod::Aes128, "password");
    EXPECT_TRUE(key.Made());
    key.Forget();
    EXPECT_FALSE(key.Made());
    EXPECT_EQ(Hex(key.Bytes(), 48), std::string(96, '0'));
}

// The storage a key lived in holds nothing of it once the key is gone.
TEST(CipherKeyLife, AGoneKeyLeavesZeros) {
    alignas(CipherKey) unsigned char storage[sizeof(CipherKey)];
    auto* key = new (storage) CipherKey;
    key->Derive(CipherMethod::Blowfish384, "password");
    const std::string inStorage = Hex(storage, sizeof storage);
    ASSERT_NE(inStorage.find(kKey384), std::string::npos);
    key->~CipherKey();
    EXPECT_EQ(Hex(storage, sizeof storage), std::string(2 * sizeof storage, '0'));
}

}  // namespace
}  // namespace veilscript
