#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cipher/cipher_method.h"
#include "messages/messages.h"

namespace veilscript {

// Five words: 5 × log2 7,776 = 64.6 bits from the English list (60 from the Swedish one), which
// one graphics card would need millions of years to try through; four would be a farm of cards'
// work of some years, six are longer to type than most people will.
inline constexpr int kDefaultPassphraseWords = 5;
inline constexpr int kMostPassphraseWords = 20;

// The list of the interface language: Swedish for "sv", English otherwise.
std::span<const char* const> PassphraseWordList(std::string_view languageCode);

// 32 random bits; the operating system's source (getrandom on Linux, crypto.getRandomValues in a
// page) unless a test gives its own.
using RandomBits32 = std::function<std::uint32_t()>;
std::uint32_t SystemRandomBits32();

// A uniformly drawn number below count (count > 0): a draw from the top of the 32-bit range that
// would favour the low numbers is drawn again.
std::uint32_t UniformBelow(std::uint32_t count, const RandomBits32& random);

// A suggested passphrase: its words in 8-bit text, one space apart. Its text is a secret: it is
// wiped when the value goes and cannot be copied by accident.
class Passphrase {
public:
    Passphrase(std::string text, int words, std::size_t listSize);
    ~Passphrase();
    Passphrase(Passphrase&& other) noexcept;
    Passphrase& operator=(Passphrase&&) = delete;
    Passphrase(const Passphrase&) = delete;
    Passphrase& operator=(const Passphrase&) = delete;

    std::string_view Text() const { return text_; }
    int Words() const { return words_; }
    std::size_t ListSize() const { return listSize_; }
    // Exactly words × log2 of the list's size: every word is an independent uniform draw.
    double Bits() const;

private:
    std::string text_;
    int words_;
    std::size_t listSize_;
};

Passphrase SuggestPassphrase(int words, std::string_view languageCode,
                             const RandomBits32& random = SystemRandomBits32);

// "5 words from a list of 7,776: 64.6 bits. One graphics card would find it in more than a
// thousand years." for the method the code will be written with.
std::string PassphraseStrengthText(const MessageLanguage& language, const Passphrase& passphrase,
                                   CipherMethod method);

}  // namespace veilscript
