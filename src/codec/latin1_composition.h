#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veilscript {

// Text that is to become 8-bit text is read after canonical composition (NFC), so that letters
// typed or pasted as a base and a combining mark (e + U+0301, as macOS, some phones and file
// names give them) and the few characters whose canonical form is a Latin-1 character (U+212B
// ANGSTROM SIGN is Å) are the Latin-1 letters they look like. What composition does not turn into
// characters up to U+00FF is refused, naming the first character as typed that it cannot place:
// a mark that composes with nothing before it into Latin-1 (the second mark of e + U+0301 +
// U+0301), or any other character above U+00FF. That character is always above U+00FF.
//
// Fed one character at a time, as a stream reader has them. A Latin-1 character is held back
// until the next one shows whether a mark follows it.
class Latin1Composer {
public:
    Latin1Composer() = default;
    Latin1Composer(const Latin1Composer&) = delete;
    Latin1Composer& operator=(const Latin1Composer&) = delete;
    // The held character may be part of a password.
    ~Latin1Composer() { Forget(); }

    // Takes the next character and writes the one it settles, if any, at out (at most one byte).
    // False when character is refused; nothing is written then, and the composer is as it was.
    bool Add(char32_t character, char*& out) {
        if (character > 0xFF) {
            return AddBeyondLatin1(character, out);
        }
        if (held_ != kNone) {
            *out++ = static_cast<char>(held_);
        }
        held_ = character;
        return true;
    }
    // After the last character: writes the one still held (at most one byte).
    void Finish(char*& out);
    void Forget();

    // For a reader that writes each Latin-1 character out at once and takes it back only if it
    // is the last of a piece: the character goes back to being held, and Finish writes it back
    // out when the next piece starts, where a mark may change it.
    void Hold(char character) { held_ = static_cast<unsigned char>(character); }
    // The same rule as Add for a character above U+00FF that such a reader met after previous,
    // the character it wrote last (nullptr when there was none): the Latin-1 character it stands
    // for is written at out, a mark turns *previous into the letter they compose. False when the
    // character is refused; nothing is written or changed then.
    static bool AddBeyondLatin1After(char* previous, char32_t character, char*& out);

private:
    bool AddBeyondLatin1(char32_t character, char*& out);

    // Latin-1 value of the character held back, or kNone.
    static constexpr char32_t kNone = 0xFFFFFFFF;
    char32_t held_ = kNone;
};

// The whole-text form, for UTF-16 text: the 8-bit text in latin1 and npos, or the index of the
// refused character (its first unit) with latin1 left unspecified. Text that holds nothing above
// U+00FF is 8-bit text as it stands.
std::size_t ComposeLatin1(std::u16string_view text, std::string& latin1);

// A code is read as typed, without composition (no mark ever makes a symbol): the characters above
// U+00FF that the codec ignores in a code are left out, and the index of the first other one
// above U+00FF is returned, or npos with the 8-bit text in latin1.
std::size_t CodeAsLatin1(std::u16string_view code, std::string& latin1);

}  // namespace veilscript
