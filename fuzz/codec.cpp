// Pasted code text: arbitrary input read as window text (UTF-16) and as 8-bit text, checked for
// legal characters (both ways for 8-bit text) and decoded in each alphabet. Legal text must decode and encode
// back to its upper-case form; any bytes must survive encoding and decoding. The reading rules: whitespace
// and the invisible characters a code ignores are skipped alike by every check, and composition
// into Latin-1 gives text that composes to itself or names a character above U+00FF.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/latin1_composition.h"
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

// What each front end asks of a code before decoding it gives one verdict.
void CheckCodeRules(std::u16string_view text, Alphabet alphabet) {
    const std::u16string kept = WithoutCodeWhitespace(text);
    const std::size_t first = FindFirstIllegalChar(text, alphabet);
    Require((first == std::u16string_view::npos) == FindIllegalChars(kept, alphabet).empty());
    if (first != std::u16string_view::npos) {
        Require(first < text.size() && !IsCodeWhitespace(text[first]));
        Require(!IsIncompleteCode(text, alphabet));
    } else {
        Require(IsIncompleteCode(text, alphabet) == (kept.size() % 2 != 0));
    }
    std::string latin1;
    const std::size_t refused = CodeAsLatin1(text, latin1);
    if (refused == std::u16string_view::npos) {
        Require(!HasNonAnsiChars(text) || latin1.size() < text.size());
        Require(FindFirstIllegalChar(std::string_view(latin1), alphabet) == std::string_view::npos ||
                first != std::u16string_view::npos);
    } else {
        Require(text[refused] > 0xFF && !IsCodeWhitespace(text[refused]));
    }
}

void CheckComposition(std::u16string_view text) {
    std::string latin1;
    const std::size_t refused = ComposeLatin1(text, latin1);
    if (refused != std::u16string_view::npos) {
        Require(refused < text.size() && text[refused] > 0xFF);
        return;
    }
    Require(latin1.size() <= text.size());
    Require(!HasNonAnsiChars(text) ? latin1 == WideToAnsi(text) : true);
    // Latin-1 text is composed already.
    std::string again;
    Require(ComposeLatin1(AnsiToWide(latin1), again) == std::u16string_view::npos && again == latin1);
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
        CheckCodeRules(wide, alphabet);
        CheckCodeRules(widened, alphabet);
        // The window checks 8-bit text without widening it first; both checks must agree.
        Require(IsSymbolText(bytes, alphabet) == FindIllegalChars(widened, alphabet).empty());
        Require(DecodeFromSymbols(EncodeToSymbols(bytes, alphabet), alphabet) == bytes);
    }
    CheckComposition(wide);
    return 0;
}
