#include "strength/password_strength.h"

#include <locale.h>
#include <zxcvbn.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hash/secure_zero.h"
#include "strength/word_tables.h"

namespace veilscript {
namespace {

// zxcvbn-c ranks a user word by its place in the list, as its own dictionaries rank theirs by
// frequency: the project's common words first, then the thesaurus's by use. The list ends with a
// null, as zxcvbn-c reads it.
const char** SwedishDictionary() {
    static const std::vector<const char*> words = [] {
        std::vector<const char*> list;
        using namespace word_tables;
        list.insert(list.end(), kCommonSwedishWords, kCommonSwedishWords + kCommonSwedishWordCount);
        list.insert(list.end(), kSwedishPassphraseWords,
                    kSwedishPassphraseWords + kSwedishPassphraseWordCount);
        list.push_back(nullptr);
        return list;
    }();
    return const_cast<const char**>(words.data());
}

// zxcvbn-c folds case for ASCII only; the Latin-1 capitals (Å, Ä, Ö, É...) become their small
// letters so that GÖTEBORG is still the city. The estimate only gets lower by it.
unsigned char EstimatedByte(unsigned char byte) {
    if (byte == 0) return 1;  // zxcvbn-c reads up to a zero; a zero byte is one more character
    const bool latin1Capital = byte >= 0xC0 && byte <= 0xDE && byte != 0xD7;
    return latin1Capital ? static_cast<unsigned char>(byte + 0x20) : byte;
}

// zxcvbn-c's own copies of the password (the reversed one, on the heap) it clears itself before
// it frees them; what its matchers leave on the stack in locals goes here, by writing over the
// stack below the caller once the estimate is done.
[[gnu::noinline]] void ClearStackBelow() {
    volatile unsigned char scratch[16384];
    SecureZero(const_cast<unsigned char*>(scratch), sizeof scratch);
}

// zxcvbn-c sorts characters with islower, isupper and tolower, which follow the locale: under a
// Latin-1 locale å would be a letter and under UTF-8 not. The estimate runs in the C locale, on
// this thread only, so that one password gets one estimate whatever the program's locale.
class CLocaleHere {
public:
    CLocaleHere() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
        if (locale_) previous_ = uselocale(locale_);
    }
    ~CLocaleHere() {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    CLocaleHere(const CLocaleHere&) = delete;
    CLocaleHere& operator=(const CLocaleHere&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

struct WipedText {
    explicit WipedText(std::size_t size) : bytes(std::make_unique<char[]>(size + 1)), size(size + 1) {}
    ~WipedText() { SecureZero(bytes.get(), size); }
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

}  // namespace

double PasswordGuessBits(std::string_view password) {
    WipedText text(password.size());
    for (std::size_t at = 0; at < password.size(); ++at) {
        text.bytes[at] = static_cast<char>(EstimatedByte(static_cast<unsigned char>(password[at])));
    }
    text.bytes[password.size()] = 0;
    double bits = 0;
    {
        const CLocaleHere cLocale;
        bits = ZxcvbnMatch(text.bytes.get(), SwedishDictionary(), nullptr);
    }
    ClearStackBelow();
    return bits;
}

}  // namespace veilscript
