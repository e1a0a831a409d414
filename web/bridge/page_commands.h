#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "cipher/cipher_method.h"

namespace veilscript::web {

// What a command of the page ends in; the numbers cross to JavaScript.
enum class CommandStatus : int {
    Done = 0,          // the result holds the new text
    NotAnsi = 1,       // text or password holds a character above U+00FF: nothing happens
    IllegalChars = 2,  // the code holds characters outside the alphabet: the text stays
    Unchanged = 3,     // no alphabet or no method selected: the text stays
    NotWhole = 4,      // as Done, but the decryption did not end in a valid closing block
    Incomplete = 5,    // a code for a QR code has an odd number of symbols
};

// What is found before anything is locked; the numbers cross to JavaScript.
enum class CheckStatus : int {
    Ready = 0,
    NotAnsiText = 1,      // the text holds a character above U+00FF
    NotAnsiPassword = 2,  // the password does
    Incomplete = 3,       // a code to decode has an odd number of symbols
};

// Where a refused character stands in the text as typed: line and column from 1, and its code
// point (never filled in for the password).
struct RefusedPlace {
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::int32_t codePoint = 0;
    // Whether a message shows the character itself beside its code point (the core's rule).
    bool shown = false;
    // For a code refused under one alphabet that is all in another: that one's item, else -1.
    std::int32_t otherAlphabet = -1;
};

// The worker's state between the steps of one command: the key made from the password and the
// text the command wrote. Forget() wipes both; the worker calls it when a command ends.
class PageCommands {
public:
    // Both the text (composed, or as a code without the characters the codec ignores) and the
    // password (composed) must be 8-bit text, and a code to decode must be whole, before anything
    // is locked. Place() tells where a refused character stands.
    // alphabet: the encoding list's item when decoding, else -1.
    CheckStatus Check(std::u16string_view text, std::u16string_view password, int decodingAlphabet);

    // Runs each hash's closing chain of the derivations briefly on a throwaway value, so that the
    // engine has its optimised code before the first key is made (see the .cpp).
    static void WarmUp();

    // The key step: the derivation of the method (0 to 4) from the password. False when no
    // method is selected, so there is no key.
    bool MakeKey(std::u16string_view password, int method);

    // alphabet is the encoding list's item; with encrypted, method is the method list's item
    // (-1 when none is selected) and MakeKey has run. A decode drops what the codec counts as
    // whitespace in a code (blanks, breaks, no-break spaces, invisible characters) first; an
    // encode composes the text (NFC) into Latin-1, as Check did. A decryption that is not whole still gives
    // its text.
    CommandStatus Encode(std::u16string_view text, int alphabet, bool encrypted, int method);
    CommandStatus Decode(std::u16string_view code, int alphabet, bool encrypted, int method);

    // The code as a QR code holds it, read as Decode reads it: the whitespace the codec ignores
    // left out, in upper case (QR's alphanumeric mode has only upper case, decoding reads either).
    // IllegalChars (placed) and Incomplete refuse it, as decoding would.
    CommandStatus QrPayload(std::u16string_view code, int alphabet);

    const std::u16string& Result() const { return result_; }
    // After Check or Decode refused a character.
    const RefusedPlace& Place() const { return place_; }
    void Forget();

    // Where the envelope reports how far it is, for the page's status line on a long text.
    void SetProgress(ProgressCallback progress) { progress_ = std::move(progress); }

private:
    void NoteRefused(std::u16string_view text, std::size_t index, bool withCharacter);

    CipherKey key_;
    ProgressCallback progress_;
    RefusedPlace place_;
    std::u16string result_;
};

}  // namespace veilscript::web
