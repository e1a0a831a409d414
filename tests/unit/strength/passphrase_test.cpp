#include "strength/passphrase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cipher/cipher_method.h"
#include "codec/text_codec.h"
#include "strength/strength_verdict.h"

namespace veilscript {
namespace {

// A fixed stream of 32-bit draws for the tests that need to repeat (SplitMix64).
class SeededBits {
public:
    explicit SeededBits(std::uint64_t seed) : state_(seed) {}
    std::uint32_t operator()() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }

private:
    std::uint64_t state_;
};

std::vector<std::string> WordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t space = text.find(' ', start);
        words.emplace_back(text.substr(start, space - start));
        if (space == std::string_view::npos) return words;
        start = space + 1;
    }
}

TEST(PassphraseListTest, EachListHasDistinctPlainWordsInItsLanguage) {
    for (const char* language : {"sv", "en"}) {
        const auto list = PassphraseWordList(language);
        std::set<std::string> seen;
        bool swedishLetters = false;
        for (const char* word : list) {
            const std::string text(word);
            EXPECT_TRUE(seen.insert(text).second) << language << " repeats " << text;
            ASSERT_GE(text.size(), 3u) << text;
            EXPECT_LE(text.size(), 9u) << text;
            for (const char byte : text) {
                const auto letter = static_cast<unsigned char>(byte);
                const bool dotted = letter == 0xE5 || letter == 0xE4 || letter == 0xF6;
                swedishLetters |= dotted;
                EXPECT_TRUE((letter >= 'a' && letter <= 'z') || letter == '-' || dotted)
                    << language << " " << text;
            }
        }
        EXPECT_EQ(swedishLetters, std::string(language) == "sv") << language;
    }
    EXPECT_EQ(PassphraseWordList("en").size(), 7776u);
    EXPECT_EQ(PassphraseWordList("sv").size(), 4096u);
    EXPECT_EQ(PassphraseWordList("de").data(), PassphraseWordList("en").data());
}

// A draw from the top of the 32-bit range, where a plain remainder would favour the low
// numbers, is drawn again.
TEST(UniformBelowTest, DrawsFromTheUnevenTopAreRejected) {
    const std::uint32_t count = 7776;
    const std::uint64_t limit = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 32) % count;
    std::vector<std::uint32_t> draws{0xFFFFFFFFu, static_cast<std::uint32_t>(limit), 12345};
    std::size_t next = 0;
    EXPECT_EQ(UniformBelow(count, [&] { return draws.at(next++); }), 12345 % count);
    EXPECT_EQ(next, 3u);
    std::vector<std::uint32_t> justBelow{static_cast<std::uint32_t>(limit - 1)};
    next = 0;
    EXPECT_EQ(UniformBelow(count, [&] { return justBelow.at(next++); }), count - 1);
    EXPECT_EQ(UniformBelow(1, [] { return 0xFFFFFFFFu; }), 0u);
}

// Pearson's chi-squared over every word of the list: with k words, the statistic has mean k - 1
// and standard deviation sqrt(2 (k - 1)); six deviations is a bound a fair draw passes nearly
// always and a lost or doubled word, or a skew, does not.
void ExpectEvenDraws(std::string_view language, std::uint64_t seed) {
    const auto list = PassphraseWordList(language);
    std::vector<std::size_t> counts(list.size());
    std::vector<std::string> index;
    std::map<std::string, std::size_t> position;
    for (std::size_t at = 0; at < list.size(); ++at) position[list[at]] = at;
    SeededBits bits(seed);
    const std::size_t perWord = 40;
    const int wordsPerPhrase = 8;
    const std::size_t phrases = list.size() * perWord / wordsPerPhrase;
    for (std::size_t phrase = 0; phrase < phrases; ++phrase) {
        const Passphrase passphrase = SuggestPassphrase(wordsPerPhrase, language, std::ref(bits));
        for (const std::string& word : WordsOf(passphrase.Text())) {
            const auto found = position.find(word);
            ASSERT_NE(found, position.end()) << word;
            ++counts[found->second];
        }
    }
    double chiSquared = 0;
    for (const std::size_t count : counts) {
        const double difference = static_cast<double>(count) - static_cast<double>(perWord);
        chiSquared += difference * difference / static_cast<double>(perWord);
    }
    const double freedom = static_cast<double>(list.size() - 1);
    EXPECT_LT(std::abs(chiSquared - freedom), 6 * std::sqrt(2 * freedom)) << language;
}

TEST(SuggestPassphraseTest, EveryWordOfTheListIsEquallyLikely) {
    ExpectEvenDraws("en", 1);
    ExpectEvenDraws("sv", 2);
}

TEST(SuggestPassphraseTest, WordsSpacesAndExactStrength) {
    SeededBits bits(7);
    const Passphrase english = SuggestPassphrase(kDefaultPassphraseWords, "en", std::ref(bits));
    EXPECT_EQ(WordsOf(english.Text()).size(), 5u);
    EXPECT_DOUBLE_EQ(english.Bits(), 5 * std::log2(7776.0));
    EXPECT_EQ(
        PassphraseStrengthText(EnglishMessages(), english, CipherMethod::Aes128),
        "5 words from a list of 7,776: 64.6 bits. One graphics card would find this password in more than "
        "a thousand years.");
    const Passphrase swedish = SuggestPassphrase(3, "sv", std::ref(bits));
    EXPECT_EQ(WordsOf(swedish.Text()).size(), 3u);
    EXPECT_EQ(PassphraseStrengthText(SwedishMessages(), swedish, CipherMethod::Aes256),
              "3 ord ur en lista med 4\u00A0096 ord: 36,0 bitar. Ett grafikkort skulle hitta lösenordet på "
              "ungefär 5 månader.");  // 2^36 / 5,000 s
    // The system's source gives different passphrases each time.
    EXPECT_NE(SuggestPassphrase(5, "en").Text(), SuggestPassphrase(5, "en").Text());
}

// A passphrase is a password like any other: its Latin-1 letters go through every method and
// alphabet and come back.
TEST(SuggestPassphraseTest, SuggestedPassphrasesRoundTripThroughEveryMethodAndAlphabet) {
    SeededBits bits(11);
    std::vector<Passphrase> passphrases;
    passphrases.push_back(SuggestPassphrase(5, "en", std::ref(bits)));
    for (;;) {  // a Swedish one with å, ä or ö
        Passphrase swedish = SuggestPassphrase(5, "sv", std::ref(bits));
        if (swedish.Text().find_first_of("\xE5\xE4\xF6") == std::string_view::npos) continue;
        passphrases.push_back(std::move(swedish));
        break;
    }
    for (const Passphrase& passphrase : passphrases) {
        for (int item = 0; item < 5; ++item) {
            const CipherMethod method = *CipherMethodForItem(item);
            CipherKey key;
            key.Derive(method, passphrase.Text());
            const std::string latin1 = WideToAnsi(u"Hemligt möte vid älven, kl. 7.");
            const std::string cipher = EncryptWithMethod(method, key, latin1);
            for (int alphabetItem = 0; alphabetItem < 3; ++alphabetItem) {
                const Alphabet alphabet = *AlphabetForItem(alphabetItem);
                const std::string code = EncodeToSymbols(cipher, alphabet);
                EnvelopeStatus status{};
                EXPECT_EQ(DecryptWithMethod(method, key, DecodeFromSymbols(code, alphabet), status), latin1)
                    << item << " " << alphabetItem;
            }
        }
    }
}

TEST(PassphraseTest, AMovedPassphraseLeavesNoCopyBehind) {
    SeededBits bits(3);
    Passphrase first = SuggestPassphrase(1, "en", std::ref(bits));  // short: inside the string itself
    const std::string word(first.Text());
    Passphrase second(std::move(first));
    EXPECT_EQ(second.Text(), word);
    EXPECT_TRUE(first.Text().empty());
}

}  // namespace
}  // namespace veilscript
