#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veilscript {

// 16 symbols; the symbol at position k stands for the 4-bit value k.
using Alphabet = std::string_view;

inline constexpr Alphabet kAlphabetHex = "0123456789ABCDEF";
inline constexpr Alphabet kAlphabetLetters = "GHJKLMNPQRSTVWXZ";
inline constexpr Alphabet kAlphabetSymbols = "!@#$/=?+\\*|<>-_:";

// Item 0, 1 or 2 of the encoding list; nothing for any other item.
std::optional<Alphabet> AlphabetForItem(int item);

// Window text is UTF-16; 8-bit text is a byte string that may hold zero bytes.
std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);
bool HasNonAnsiChars(std::u16string_view text);

std::string EncodeToSymbols(std::string_view bytes, Alphabet alphabet);
// The symbols must have passed FindIllegalChars with the same alphabet (a character outside it
// counts as value 0). An odd last symbol gives a byte of its own value.
std::string DecodeFromSymbols(std::string_view symbols, Alphabet alphabet);
// The characters that are neither in the alphabet nor the lower-case form of one of its letters,
// in order and with repetitions; empty when the whole text is legal.
std::u16string FindIllegalChars(std::u16string_view text, Alphabet alphabet);
// For 8-bit text: true exactly when FindIllegalChars finds nothing in the same text. Spares the
// window a UTF-16 copy of a code of megabytes.
bool IsSymbolText(std::string_view text, Alphabet alphabet);

// Blanks, tabs, CR, LF and no-break spaces: what mail and chat programs put into a code when
// they wrap or quote it (an HTML mail turns blanks into U+00A0). With them the characters no one
// can see that messengers, web pages and Windows text files leave in copied text: the soft hyphen
// (U+00AD), the zero-width and directional marks (U+200B ... U+200F, U+2060 ... U+2064, the
// byte-order mark U+FEFF) and the Unicode spaces (U+2000 ... U+200A, U+202F, U+205F, U+3000).
// No alphabet holds any of them, so dropping them never changes what a code means.
constexpr bool IsCodeWhitespace(char32_t character) {
    return character == u' ' || character == u'\t' || character == u'\r' || character == u'\n' ||
           character == 0xA0 || character == 0xAD || (character >= 0x2000 && character <= 0x200F) ||
           character == 0x202F || character == 0x205F || (character >= 0x2060 && character <= 0x2064) ||
           character == 0x3000 || character == 0xFEFF;
}
// The same for one character of 8-bit text, where the byte 0xA0 is the no-break space and 0xAD
// the soft hyphen.
constexpr bool IsCodeWhitespaceByte(char byte) { return IsCodeWhitespace(static_cast<unsigned char>(byte)); }
std::u16string WithoutCodeWhitespace(std::u16string_view code);

// Every byte is two symbols, so a code with an odd number of symbols (whitespace not counted) has
// lost its end: no copy of the system writes one. Decoding it would invent a last byte, and an
// envelope cut that way decrypts to a tail of garbage, so every front end refuses it.
constexpr bool IsIncompleteSymbolCount(std::uint64_t symbols) { return symbols % 2 != 0; }
// A text is an incomplete code only when all its characters are symbols of the alphabet or
// whitespace: a character outside the alphabet is the worse fault and is told first.
bool IsIncompleteCode(std::u16string_view code, Alphabet alphabet);
bool IsIncompleteCode(std::string_view code, Alphabet alphabet);

// The position in code, as typed with its whitespace, of the first character that is neither code
// whitespace nor legal in the alphabet; npos when there is none.
std::size_t FindFirstIllegalChar(std::u16string_view code, Alphabet alphabet);
std::size_t FindFirstIllegalChar(std::string_view code, Alphabet alphabet);

// The three alphabets share no character, not even in the other letter case, so a code refused
// under one alphabet can tell which alphabet it was written in: the one that holds every symbol
// of it (whitespace not counted). Given in pieces as it is read; one pass, which ends at the
// first symbol of a code of the chosen alphabet.
class AlphabetGuess {
public:
    explicit AlphabetGuess(Alphabet chosen) : chosen_(chosen) {}

    // 8-bit text, or window text.
    void Feed(std::string_view piece);
    void Feed(std::u16string_view piece);
    // UTF-8 as the tool reads it; a character may be cut between two pieces.
    void FeedUtf8(std::string_view piece);
    // Nothing more can name an alphabet: a symbol of the chosen one, a character of none, or of
    // a second one, was seen.
    bool RuledOut() const { return ruledOut_; }
    // The item in the encoding list of the alphabet the code was written in, when that is not
    // the chosen one; nothing for a code of it, a mixture, a character of no alphabet or no symbol.
    std::optional<int> OtherItem() const;

private:
    void See(char32_t character);

    Alphabet chosen_;
    int item_ = -1;
    bool ruledOut_ = false;
    char32_t pending_ = 0;  // the bits of a UTF-8 character cut by the end of a piece
    int pendingBytes_ = 0;
};

std::optional<int> DetectOtherAlphabet(std::string_view code, Alphabet chosen);
std::optional<int> DetectOtherAlphabet(std::u16string_view code, Alphabet chosen);

}  // namespace veilscript
