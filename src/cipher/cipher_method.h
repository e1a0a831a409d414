#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cipher/cbc_envelope.h"

namespace veilscript {

// The encryption methods, by their position in the window's list; each pairs a key derivation
// with an envelope. The page and the tool number them the same way.
enum class CipherMethod : int {
    Aes128 = 0,
    Aes256 = 1,
    Blowfish128 = 2,
    Blowfish256 = 3,
    Blowfish384 = 4,
};
std::optional<CipherMethod> CipherMethodForItem(int item);

// What each method is, by its position: the key's length, the envelope, the list's text as the
// window and the page show it (the page's build reads the table through
// web/bridge/core_facts_tool.cpp) and the tool's name for it.
struct CipherMethodEntry {
    std::int32_t keyLength;
    EnvelopeCipher cipher;
    std::string_view listText;
    std::string_view commandName;
};
inline constexpr std::array<CipherMethodEntry, 5> kCipherMethods{{
    {16, EnvelopeCipher::Aes, "AES 128-bit (CBC)", "aes128"},
    {32, EnvelopeCipher::Aes, "AES 256-bit (CBC)", "aes256"},
    {16, EnvelopeCipher::Blowfish, "Blowfish 128-bit (CBC)", "blowfish128"},
    {32, EnvelopeCipher::Blowfish, "Blowfish 256-bit (CBC)", "blowfish256"},
    {48, EnvelopeCipher::Blowfish, "Blowfish 384-bit (CBC)", "blowfish384"},
}};
inline constexpr CipherMethod kDefaultCipherMethod = CipherMethod::Aes256;

// 16, 32 or 48: the derivation of the two methods of one length is the same, so for a given
// password methods 0 and 2 share their key, and 1 and 3 theirs.
std::int32_t KeyLengthOf(CipherMethod method);
EnvelopeCipher EnvelopeCipherOf(CipherMethod method);
// Blowfish codes can be read without the password; a front end warns before it writes one.
constexpr bool UsesBlowfish(const CipherMethodEntry& method) {
    return method.cipher == EnvelopeCipher::Blowfish;
}
inline bool UsesBlowfish(CipherMethod method) { return EnvelopeCipherOf(method) == EnvelopeCipher::Blowfish; }

// A derived key. It exists in one place only (it cannot be copied or moved) and is zeroed when it
// goes or is forgotten.
class CipherKey {
public:
    CipherKey() = default;
    CipherKey(const CipherKey&) = delete;
    CipherKey& operator=(const CipherKey&) = delete;
    ~CipherKey() { Forget(); }

    // The derivation of method from password (8-bit text); replaces any key made before.
    void Derive(CipherMethod method, std::string_view password);
    void Forget();

    bool Made() const { return length_ != 0; }
    std::int32_t Length() const { return length_; }
    const std::uint8_t* Bytes() const { return bytes_; }

private:
    std::uint8_t bytes_[48] = {};
    std::int32_t length_ = 0;
};

// The envelope of method under key. The key's own length is used, so a key made for another
// method of the same cipher gives what that length gives.
std::string EncryptWithMethod(CipherMethod method, const CipherKey& key, std::string_view plain,
                              const ProgressCallback& progress = {});
std::string DecryptWithMethod(CipherMethod method, const CipherKey& key, std::string_view cipher,
                              EnvelopeStatus& status, const ProgressCallback& progress = {});

// The same as filters, for data that come and go in pieces (see EnvelopeFilter).
EnvelopeEncryptor MethodEncryptor(CipherMethod method, const CipherKey& key, ProgressCallback progress = {},
                                  std::optional<std::uint64_t> totalLength = std::nullopt);
EnvelopeDecryptor MethodDecryptor(CipherMethod method, const CipherKey& key, ProgressCallback progress = {},
                                  std::optional<std::uint64_t> totalLength = std::nullopt);

}  // namespace veilscript
