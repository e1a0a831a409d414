// Pasted code text: arbitrary input read as window text (UTF-16) and as 8-bit text, checked for
// legal characters (both ways for 8-bit text) and decoded in each alphabet. Legal text must decode and encode back to its
// upper-case form; any bytes must survive encoding and decoding.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/text_codec.h"

namespace {

using namespace veilscript;

void Require(bool condition) {
    if (!condition) std::abort();
}

// The legal lower-case characters are ASCII letters only, so ASCII upper case suffices here.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void CheckCodeText(std::u16string_view text, Alphabet alphabet) {
    const std::u16string illegal = FindIllegalChars(text, alphabet);
    Require(illegal.size() <= text.size());
    if (!illegal.empty()) return;

    Require(!HasNonAnsiChars(text));
    const std::string symbols = WideToAnsi(text);
    const std::string bytes = DecodeFromSymbols(symbols, alphabet);
    Require(bytes.size() == (symbols.size() + 1) / 2);

    std::string expected = AsciiUpper(symbols);
    if (expected.size() % 2 != 0) expected.insert(expected.end() - 1, alphabet[0]);
    Require(EncodeToSymbols(bytes, alphabet) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string wide(size / 2, u'\0');
    std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
    const std::u16string widened = AnsiToWide(bytes);
    Require(WideToAnsi(widened) == bytes && !HasNonAnsiChars(widened));

    for (int item = 0; item < 3; ++item) {
        const Alphabet alphabet = *AlphabetForItem(item);
        CheckCodeText(wide, alphabet);
        CheckCodeText(widened, alphabet);
        // The window checks 8-bit text without widening it first; both checks must agree.
        Require(IsSymbolText(bytes, alphabet) == FindIllegalChars(widened, alphabet).empty());
        Require(DecodeFromSymbols(EncodeToSymbols(bytes, alphabet), alphabet) == bytes);
    }
    return 0;
}
