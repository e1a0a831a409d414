#include "strength/passphrase.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "hash/secure_zero.h"
#include "strength/strength_verdict.h"
#include "strength/word_tables.h"

namespace veilscript {

std::span<const char* const> PassphraseWordList(std::string_view languageCode) {
    using namespace word_tables;
    if (languageCode == "sv") return {kSwedishPassphraseWords, kSwedishPassphraseWordCount};
    return {kEnglishPassphraseWords, kEnglishPassphraseWordCount};
}

std::uint32_t SystemRandomBits32() {
    std::uint32_t bits = 0;
    // getentropy is getrandom on Linux and crypto.getRandomValues under Emscripten. It fails only
    // where the system has no random source, and no passphrase is better than a guessable one.
    if (getentropy(&bits, sizeof bits) != 0) std::abort();
    return bits;
}

std::uint32_t UniformBelow(std::uint32_t count, const RandomBits32& random) {
    // The largest multiple of count that 32 bits hold; draws at or above it are drawn again, so
    // every remainder is equally likely.
    const std::uint64_t range = std::uint64_t{1} << 32;
    const std::uint64_t limit = range - range % count;
    for (;;) {
        const std::uint32_t draw = random();
        if (draw < limit) return draw % count;
    }
}

Passphrase::Passphrase(std::string text, int words, std::size_t listSize)
    : words_(words), listSize_(listSize) {
    // Copied, not moved: a short text lives inside the string and a move would leave it behind.
    text_.reserve(text.size());
    text_.assign(text);
    SecureZero(text.data(), text.size());
}

Passphrase::~Passphrase() { SecureZero(text_.data(), text_.size()); }

Passphrase::Passphrase(Passphrase&& other) noexcept : words_(other.words_), listSize_(other.listSize_) {
    // A short text lives inside the string itself: copy it over and wipe the other's.
    text_.reserve(other.text_.size());
    text_.assign(other.text_);
    SecureZero(other.text_.data(), other.text_.size());
    other.text_.clear();
}

double Passphrase::Bits() const { return words_ * std::log2(static_cast<double>(listSize_)); }

Passphrase SuggestPassphrase(int words, std::string_view languageCode, const RandomBits32& random) {
    const std::span<const char* const> list = PassphraseWordList(languageCode);
    std::string text;
    text.reserve(static_cast<std::size_t>(words) * 16);  // no reallocation leaves a copy behind
    for (int word = 0; word < words; ++word) {
        if (word > 0) text.push_back(' ');
        text.append(list[UniformBelow(static_cast<std::uint32_t>(list.size()), random)]);
    }
    Passphrase passphrase(text, words, list.size());
    SecureZero(text.data(), text.size());
    return passphrase;
}

std::string PassphraseStrengthText(const MessageLanguage& language, const Passphrase& passphrase,
                                   CipherMethod method) {
    const StrengthVerdict verdict = JudgeGuessBits(passphrase.Bits(), method);
    return FormatMessage(language, MessageId::PassphraseStrength,
                         {passphrase.Words(), passphrase.ListSize(), OneDecimal(language, passphrase.Bits()),
                          VerdictText(language, verdict)});
}

}  // namespace veilscript
