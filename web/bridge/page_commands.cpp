#include "web/bridge/page_commands.h"

#include <span>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "hash/md5.h"
#include "hash/sha256.h"
#include "hash/sha384.h"
#include "keys/key_derivation.h"

namespace veilscript::web {
namespace {

constexpr std::uint8_t kEncrypt = 1;
constexpr std::uint8_t kDecrypt = 0;

bool IsBlowfish(int method) { return method >= 2 && method <= 4; }
bool IsMethod(int method) { return method >= 0 && method <= 4; }

// Overwrites in a way the optimiser may not drop, since the bytes are never read again.
void Wipe(void* bytes, std::size_t count) {
    volatile auto* target = static_cast<volatile std::uint8_t*>(bytes);
    for (std::size_t k = 0; k < count; ++k) {
        target[k] = 0;
    }
}

// Enough passes for the engine to find each chain hot and optimise it, a few milliseconds of work.
constexpr std::uint32_t kWarmUpPasses = 4096;

}  // namespace

// WebAssembly engines start a module in quickly compiled, slow code and swap in optimised code
// for a function that has run hot, but only at its next call: a function already running stays
// in the slow code until it returns. The closing chain of a derivation is one call of hundreds of
// thousands of passes, so a first derivation would run it entirely in the slow code (in Chromium
// 0.4 s more for the 32-byte key). The worker calls this once at its start; the rest of a
// derivation is made of short calls, which the engine swaps while it runs.
void PageCommands::WarmUp() {
    std::uint8_t value[48] = {};
    Md5ChainPasses(value, kWarmUpPasses);
    Sha256ChainPasses(value, kWarmUpPasses);
    Sha384ChainPasses(value, kWarmUpPasses);
}

bool PageCommands::Acceptable(std::u16string_view text, std::u16string_view password) {
    return !HasNonAnsiChars(text) && !HasNonAnsiChars(password);
}

bool PageCommands::MakeKey(std::u16string_view password, int method) {
    Forget();
    if (!IsMethod(method)) {
        return false;
    }
    std::string bytes = WideToAnsi(password);
    // Methods 0 and 2 share the 16-byte key, 1 and 3 the 32-byte one.
    switch (method) {
        case 0:
        case 2:
            DeriveKey128(bytes, std::span<std::uint8_t, 16>(key_.bytes, 16));
            key_.length = 16;
            break;
        case 1:
        case 3:
            DeriveKey256(bytes, std::span<std::uint8_t, 32>(key_.bytes, 32));
            key_.length = 32;
            break;
        default:
            DeriveKey384(bytes, std::span<std::uint8_t, 48>(key_.bytes, 48));
            key_.length = 48;
            break;
    }
    Wipe(bytes.data(), bytes.size());
    return true;
}

std::string PageCommands::Encrypt(std::string_view plain, int method) const {
    return IsBlowfish(method) ? BlowfishCbcString(plain, key_.bytes, key_.length, kEncrypt)
                              : AesCbcString(plain, key_.bytes, key_.length, kEncrypt);
}

std::string PageCommands::Decrypt(std::string_view cipher, int method) const {
    return IsBlowfish(method) ? BlowfishCbcString(cipher, key_.bytes, key_.length, kDecrypt)
                              : AesCbcString(cipher, key_.bytes, key_.length, kDecrypt);
}

CommandStatus PageCommands::Encode(std::u16string_view text, int alphabet, bool encrypted, int method) {
    result_.clear();
    const auto symbols = AlphabetForItem(alphabet);
    if (!symbols || (encrypted && (!IsMethod(method) || key_.length == 0))) {
        return CommandStatus::Unchanged;
    }
    std::string bytes = WideToAnsi(text);
    if (encrypted) {
        std::string cipher = Encrypt(bytes, method);
        Wipe(bytes.data(), bytes.size());
        bytes.swap(cipher);
    }
    result_ = AnsiToWide(EncodeToSymbols(bytes, *symbols));
    Wipe(bytes.data(), bytes.size());
    return CommandStatus::Done;
}

CommandStatus PageCommands::Decode(std::u16string_view code, int alphabet, bool encrypted, int method) {
    result_.clear();
    const auto symbols = AlphabetForItem(alphabet);
    if (!symbols) {
        return CommandStatus::Unchanged;
    }
    const std::u16string compact = WithoutCodeWhitespace(code);
    if (!FindIllegalChars(compact, *symbols).empty()) {
        return CommandStatus::IllegalChars;
    }
    if (encrypted && (!IsMethod(method) || key_.length == 0)) {
        return CommandStatus::Unchanged;
    }
    std::string bytes = DecodeFromSymbols(WideToAnsi(compact), *symbols);
    if (encrypted) {
        std::string plain = Decrypt(bytes, method);
        bytes.swap(plain);
    }
    result_ = AnsiToWide(bytes);
    Wipe(bytes.data(), bytes.size());
    return CommandStatus::Done;
}

void PageCommands::Forget() {
    Wipe(key_.bytes, sizeof key_.bytes);
    key_.length = 0;
    Wipe(result_.data(), result_.size() * sizeof(char16_t));
    result_.clear();
}

}  // namespace veilscript::web
