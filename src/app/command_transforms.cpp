/*
 * Turns text into a code, encrypted when a password is in use, and turns such a code back. Nothing
 * is kept between calls: the caller owns the keys and the text. For work with a password,
 * MakeCommandKey has to run first with the same method, since it fills just the buffer that KeyOf
 * later picks. Encoding encrypts and leaves the symbols to the window, while decoding checks the
 * symbols, turns them into bytes and then decrypts.
 */
#include "app/command_transforms.h"

#include <utility>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "keys/key_derivation.h"

namespace veilscript {

namespace {

constexpr std::uint8_t kEncrypt = 1;

struct KeyView {
    const std::uint8_t* bytes;
    std::int32_t length;
};

// AES and Blowfish methods of equal key size share a buffer. The view points into keys, which must
// outlive it, and each length must match its array in CommandKeys.
KeyView KeyOf(CipherMethod method, const CommandKeys& keys) {
    switch (method) {
        case CipherMethod::Aes128:
        case CipherMethod::Blowfish128:
            return {keys.key128.data(), 16};
        case CipherMethod::Aes256:
        case CipherMethod::Blowfish256:
            return {keys.key256.data(), 32};
        case CipherMethod::Blowfish384:
            return {keys.key384.data(), 48};
    }
    // Reached only by a value outside the enumeration, which CipherMethodForItem does not let
    // through.
    return {keys.key256.data(), 32};
}

bool UsesAes(CipherMethod method) { return method == CipherMethod::Aes128 || method == CipherMethod::Aes256; }

std::string Encrypt(CipherMethod method, const CommandKeys& keys, std::string_view data) {
    const KeyView key = KeyOf(method, keys);
    return UsesAes(method) ? AesCbcString(data, key.bytes, key.length, kEncrypt)
                           : BlowfishCbcString(data, key.bytes, key.length, kEncrypt);
}

std::string Decrypt(CipherMethod method, const CommandKeys& keys, std::string_view data, EnvelopeStatus& status) {
    const KeyView key = KeyOf(method, keys);
    return UsesAes(method) ? AesCbcDecryptString(data, key.bytes, key.length, status)
                           : BlowfishCbcDecryptString(data, key.bytes, key.length, status);
}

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

// Item 4 gives Blowfish384; -1 and 5 give no method. The upper limit names the last enumerator, so
// a method added after it must replace it here.
std::optional<CipherMethod> CipherMethodForItem(int item) {
    if (item < 0 || item > static_cast<int>(CipherMethod::Blowfish384)) {
        return std::nullopt;
    }
    return static_cast<CipherMethod>(item);
}

void MakeCommandKey(std::optional<CipherMethod> method, std::u16string_view password, CommandKeys& keys) {
    if (!method) {
        return;
    }
    const std::string password8 = WideToAnsi(password);
    // The grouping of methods must stay the same as in KeyOf, or a transform would read a buffer
    // that was not filled here.
    switch (*method) {
        case CipherMethod::Aes128:
        case CipherMethod::Blowfish128:
            DeriveKey128(password8, keys.key128);
            break;
        case CipherMethod::Aes256:
        case CipherMethod::Blowfish256:
            DeriveKey256(password8, keys.key256);
            break;
        case CipherMethod::Blowfish384:
            DeriveKey384(password8, keys.key384);
            break;
    }
}

TransformOutcome EncodeOrEncrypt(const TransformInput& input) {
    const std::optional<Alphabet> alphabet = AlphabetForItem(input.encodingItem);
    if (!alphabet) {
        return Unchanged();
    }
    if (!input.withPassword) {
        // Copied because input.text is only a view of text the caller keeps.
        return CodeOf(std::string(input.text), *alphabet);
    }
    const std::optional<CipherMethod> method = CipherMethodForItem(input.methodItem);
    if (!method || input.keys == nullptr) {
        return Unchanged();
    }
    return CodeOf(Encrypt(*method, *input.keys, input.text), *alphabet);
}

TransformOutcome DecodeOrDecrypt(const TransformInput& input) {
    const std::optional<Alphabet> alphabet = AlphabetForItem(input.encodingItem);
    if (!alphabet) {
        return Unchanged();
    }
    // Checked before the method and keys, so text with foreign symbols gives IllegalChars even
    // when no method is selected.
    if (!IsSymbolText(input.text, *alphabet)) {
        return {TransformOutcome::Kind::IllegalChars, {}, std::nullopt};
    }
    std::string bytes = DecodeFromSymbols(input.text, *alphabet);
    // Stays Complete without a password, so a plain decode counts as whole.
    EnvelopeStatus status = EnvelopeStatus::Complete;
    if (input.withPassword) {
        const std::optional<CipherMethod> method = CipherMethodForItem(input.methodItem);
        if (!method || input.keys == nullptr) {
            return Unchanged();
        }
        std::string plain = Decrypt(*method, *input.keys, bytes, status);
        // Decrypt reads bytes through a view, so the buffer can go only once the plain text is
        // made.
        Free(bytes);
        bytes = std::move(plain);
    }
    return NewText(std::move(bytes), status == EnvelopeStatus::Complete);
}

}  // namespace veilscript
