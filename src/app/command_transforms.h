#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cipher/cipher_method.h"
#include "codec/text_codec.h"

namespace veilscript {

// The key a command owns for its duration; it wipes itself when the command ends.
using CommandKeys = CipherKey;

// Makes the key of method; nothing when no method is selected. password is window text
// already known to hold nothing above U+00FF.
void MakeCommandKey(std::optional<CipherMethod> method, std::u16string_view password, CommandKeys& keys);

// The window's copy of the password for one command, zeroed when the command ends.
class PasswordCopy {
public:
    explicit PasswordCopy(std::u16string text) : text_(std::move(text)) {}
    PasswordCopy(const PasswordCopy&) = delete;
    PasswordCopy& operator=(const PasswordCopy&) = delete;
    ~PasswordCopy();
    operator std::u16string_view() const { return text_; }
    // Wipes the text held so far before it takes the new one.
    void Replace(std::u16string text);

private:
    std::u16string text_;
};

// What a transform has to work with. Without a password no method applies. The text is 8-bit
// text; the window keeps it for Undo, so the transform only reads it.
struct TransformInput {
    std::string_view text;
    bool withPassword = false;
    int encodingItem = -1;
    int methodItem = -1;
    const CommandKeys* keys = nullptr;
};

// The new text is 8-bit text, to be shown as Latin-1; with codeAlphabet, it is bytes whose code
// in that alphabet is the new text, left for the window to encode piece by piece as it shows it.
struct TransformOutcome {
    enum class Kind { NewText, Unchanged, IllegalChars };
    Kind kind = Kind::Unchanged;
    std::string text;
    std::optional<Alphabet> codeAlphabet;
    // False when a decryption did not end in a valid closing block (a wrong password, method or
    // code); the text is what it gave all the same.
    bool whole = true;
};

// Each form the transform makes (cipher, plain) is freed once the next one is made.
TransformOutcome EncodeOrEncrypt(const TransformInput& input);
TransformOutcome DecodeOrDecrypt(const TransformInput& input);

}  // namespace veilscript
