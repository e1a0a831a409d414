/*
 * Turns text into code and back for one command. Encoding encrypts if a password is in use and
 * hands on bytes with their alphabet; decoding checks the symbols, turns them into bytes and then
 * decrypts if asked. MakeCommandKey has to fill the key before a transform with a password runs,
 * as the transforms only read it through their input.
 */
#include "app/command_transforms.h"

#include <utility>

#include "cipher/cipher_method.h"
#include "codec/text_codec.h"
#include "hash/secure_zero.h"

namespace veilscript {

namespace {

TransformOutcome NewText(std::string text, bool whole = true) {
    return {TransformOutcome::Kind::NewText, std::move(text), std::nullopt, whole};
}

// Frees a form of the text that is no longer needed; assigning an empty string would keep its
// buffer.
void Free(std::string& text) { std::string().swap(text); }

TransformOutcome CodeOf(std::string bytes, Alphabet alphabet) {
    return {TransformOutcome::Kind::NewText, std::move(bytes), alphabet};
}

TransformOutcome Unchanged() { return {}; }

}  // namespace

void MakeCommandKey(std::optional<CipherMethod> method, std::u16string_view password, CommandKeys& keys) {
    if (!method) {
        return;
    }
    std::string password8 = WideToAnsi(password);
    keys.Derive(*method, password8);
    SecureZero(password8.data(), password8.size());
}

PasswordCopy::~PasswordCopy() { SecureZero(text_.data(), text_.size() * sizeof(char16_t)); }

void PasswordCopy::Replace(std::u16string text) {
    SecureZero(text_.data(), text_.size() * sizeof(char16_t));
    // The zeroed old buffer passes to the parameter, which frees it on return.
    text_.swap(text);
}

TransformOutcome EncodeOrEncrypt(const TransformInput& input) {
    const std::optional<Alphabet> alphabet = AlphabetForItem(input.encodingItem);
    if (!alphabet) {
        return Unchanged();
    }
    if (!input.withPassword) {
        // The bytes go out unencoded: "abc" leaves here as three bytes, which the window shows as
        // six symbols.
        return CodeOf(std::string(input.text), *alphabet);
    }
    const std::optional<CipherMethod> method = CipherMethodForItem(input.methodItem);
    if (!method || input.keys == nullptr) {
        return Unchanged();
    }
    return CodeOf(EncryptWithMethod(*method, *input.keys, input.text), *alphabet);
}

TransformOutcome DecodeOrDecrypt(const TransformInput& input) {
    const std::optional<Alphabet> alphabet = AlphabetForItem(input.encodingItem);
    if (!alphabet) {
        return Unchanged();
    }
    // Checked before the method and key, so a foreign character gives IllegalChars even when no
    // method is selected.
    if (!IsSymbolText(input.text, *alphabet)) {
        return {TransformOutcome::Kind::IllegalChars, {}, std::nullopt};
    }
    std::string bytes = DecodeFromSymbols(input.text, *alphabet);
    // Only decryption can change this, so a plain decode counts as whole.
    EnvelopeStatus status = EnvelopeStatus::Complete;
    if (input.withPassword) {
        const std::optional<CipherMethod> method = CipherMethodForItem(input.methodItem);
        if (!method || input.keys == nullptr) {
            return Unchanged();
        }
        std::string plain = DecryptWithMethod(*method, *input.keys, bytes, status);
        Free(bytes);
        bytes = std::move(plain);
    }
    return NewText(std::move(bytes), status == EnvelopeStatus::Complete);
}

}  // namespace veilscript
