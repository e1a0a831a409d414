/*
 * Maps a method number to a key length and a cipher, derives a key of that length from a password,
 * and runs the envelope code with both, either on a whole string or as a filter for data in
 * pieces. The header's table supplies the two figures. Derive has to come before any encryption or
 * decryption, because those calls take the key's bytes and length from the CipherKey and only the
 * cipher from the method.
 */
#include "cipher/cipher_method.h"

#include <utility>

#include "hash/secure_zero.h"
#include "keys/key_derivation.h"

namespace veilscript {

namespace {

// The table's figures without its texts, so that a program that shows no list (the page's
// worker) does not carry them.
struct MethodShape {
    std::int32_t keyLength;
    EnvelopeCipher cipher;
};
// Built at compile time from kCipherMethods in the same order, so one index serves both tables.
constexpr auto kShapes = [] {
    std::array<MethodShape, kCipherMethods.size()> shapes{};
    for (std::size_t item = 0; item < shapes.size(); ++item) {
        shapes[item] = {kCipherMethods[item].keyLength, kCipherMethods[item].cipher};
    }
    return shapes;
}();

// Has no range check of its own; a number becomes a method through CipherMethodForItem, which
// gives nothing for -1 or 5.
const MethodShape& EntryOf(CipherMethod method) { return kShapes[static_cast<std::size_t>(method)]; }

}  // namespace

std::optional<CipherMethod> CipherMethodForItem(int item) {
    if (item < 0 || item >= static_cast<int>(kShapes.size())) {
        return std::nullopt;
    }
    return static_cast<CipherMethod>(item);
}

std::int32_t KeyLengthOf(CipherMethod method) { return EntryOf(method).keyLength; }

EnvelopeCipher EnvelopeCipherOf(CipherMethod method) { return EntryOf(method).cipher; }

void CipherKey::Derive(CipherMethod method, std::string_view password) {
    // A 16-byte key made over a 48-byte one would otherwise leave 32 bytes of the old key behind
    // it.
    Forget();
    const std::int32_t length = KeyLengthOf(method);
    if (length == 16) {
        DeriveKey128(password, std::span<std::uint8_t, 16>(bytes_, 16));
    } else if (length == 32) {
        DeriveKey256(password, std::span<std::uint8_t, 32>(bytes_, 32));
    } else {
        // The table holds only 16, 32 and 48, so 48 is what remains; another length there needs
        // its own branch here.
        DeriveKey384(password, std::span<std::uint8_t, 48>(bytes_, 48));
    }
    // Set last, so that Made() turns true only once the bytes are in place.
    length_ = length;
}

void CipherKey::Forget() {
    SecureZero(bytes_, sizeof bytes_);
    length_ = 0;
}

std::string EncryptWithMethod(CipherMethod method, const CipherKey& key, std::string_view plain,
                              const ProgressCallback& progress) {
    return EnvelopeCipherOf(method) == EnvelopeCipher::Aes
               ? AesCbcString(plain, key.Bytes(), key.Length(), 1, progress)
               : BlowfishCbcString(plain, key.Bytes(), key.Length(), 1, progress);
}

std::string DecryptWithMethod(CipherMethod method, const CipherKey& key, std::string_view cipher,
                              EnvelopeStatus& status, const ProgressCallback& progress) {
    return EnvelopeCipherOf(method) == EnvelopeCipher::Aes
               ? AesCbcDecryptString(cipher, key.Bytes(), key.Length(), status, progress)
               : BlowfishCbcDecryptString(cipher, key.Bytes(), key.Length(), status, progress);
}

EnvelopeEncryptor MethodEncryptor(CipherMethod method, const CipherKey& key, ProgressCallback progress,
                                  std::optional<std::uint64_t> totalLength) {
    return EnvelopeEncryptor(EnvelopeCipherOf(method), key.Bytes(), key.Length(), std::move(progress),
                             totalLength);
}

EnvelopeDecryptor MethodDecryptor(CipherMethod method, const CipherKey& key, ProgressCallback progress,
                                  std::optional<std::uint64_t> totalLength) {
    return EnvelopeDecryptor(EnvelopeCipherOf(method), key.Bytes(), key.Length(), std::move(progress),
                             totalLength);
}

}  // namespace veilscript
