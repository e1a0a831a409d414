#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veilscript::web {

// What a command of the page ends in; the numbers cross to JavaScript.
enum class CommandStatus : int {
    Done = 0,          // the result holds the new text
    NotAnsi = 1,       // text or password holds a character above U+00FF: nothing happens
    IllegalChars = 2,  // the code holds characters outside the alphabet: the text stays
    Unchanged = 3,     // no alphabet or no method selected: the text stays
};

// The worker's state between the steps of one command: the key made from the password and the
// text the command wrote. Forget() wipes both; the worker calls it when a command ends.
class PageCommands {
public:
    // Both the text and the password must be 8-bit text before anything is locked.
    static bool Acceptable(std::u16string_view text, std::u16string_view password);

    // Runs each hash's closing chain of the derivations briefly on a throwaway value, so that the
    // engine has its optimised code before the first key is made (see the .cpp).
    static void WarmUp();

    // The key step: the derivation of the method (0 to 4) from the password. False when no
    // method is selected, so there is no key.
    bool MakeKey(std::u16string_view password, int method);

    // alphabet is the encoding list's item; with encrypted, method is the method list's item
    // (-1 when none is selected) and MakeKey has run. A decode drops blanks, tabs, CR and LF
    // from the code first.
    CommandStatus Encode(std::u16string_view text, int alphabet, bool encrypted, int method);
    CommandStatus Decode(std::u16string_view code, int alphabet, bool encrypted, int method);

    const std::u16string& Result() const { return result_; }
    void Forget();

private:
    struct Key {
        std::uint8_t bytes[48] = {};
        std::int32_t length = 0;
    };

    std::string Encrypt(std::string_view plain, int method) const;
    std::string Decrypt(std::string_view cipher, int method) const;

    Key key_;
    std::u16string result_;
};

}  // namespace veilscript::web
