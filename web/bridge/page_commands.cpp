#include "web/bridge/page_commands.h"

#include <algorithm>
#include <span>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "hash/md5.h"
#include "hash/sha256.h"
#include "hash/sha384.h"
#include "keys/key_derivation.h"

namespace veilscript::web {
namespace {

constexpr std::uint8_t kEncrypt = 1;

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

void PageCommands::NoteRefused(std::u16string_view text, std::size_t index, bool withCharacter) {
    const CharacterPlace place = PlaceOfCharacter(text, index);
    place_.line = static_cast<std::int32_t>(place.line);
    place_.column = static_cast<std::int32_t>(place.column);
    place_.codePoint = withCharacter ? static_cast<std::int32_t>(place.codePoint) : 0;
}

CheckStatus PageCommands::Check(std::u16string_view text, std::u16string_view password, int decodingAlphabet) {
    place_ = {};
    const auto aboveLatin1 = [](char16_t unit) { return unit > 0xFF; };
    if (const auto found = std::find_if(text.begin(), text.end(), aboveLatin1); found != text.end()) {
        NoteRefused(text, static_cast<std::size_t>(found - text.begin()), true);
        return CheckStatus::NotAnsiText;
    }
    // The password's character is never reported: a message may end up where others read it.
    if (const auto found = std::find_if(password.begin(), password.end(), aboveLatin1); found != password.end()) {
        NoteRefused(password, static_cast<std::size_t>(found - password.begin()), false);
        return CheckStatus::NotAnsiPassword;
    }
    const auto symbols = AlphabetForItem(decodingAlphabet);
    if (symbols && IsIncompleteCode(text, *symbols)) {
        return CheckStatus::Incomplete;
    }
    return CheckStatus::Ready;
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
    return IsBlowfish(method) ? BlowfishCbcString(plain, key_.bytes, key_.length, kEncrypt, progress_)
                              : AesCbcString(plain, key_.bytes, key_.length, kEncrypt, progress_);
}

std::string PageCommands::Decrypt(std::string_view cipher, int method, EnvelopeStatus& status) const {
    return IsBlowfish(method) ? BlowfishCbcDecryptString(cipher, key_.bytes, key_.length, status, progress_)
                              : AesCbcDecryptString(cipher, key_.bytes, key_.length, status, progress_);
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
    // Placed in the code as typed, whitespace and all, where the user looks for it.
    if (const std::size_t illegal = FindFirstIllegalChar(code, *symbols); illegal != std::u16string_view::npos) {
        NoteRefused(code, illegal, true);
        return CommandStatus::IllegalChars;
    }
    if (encrypted && (!IsMethod(method) || key_.length == 0)) {
        return CommandStatus::Unchanged;
    }
    std::string bytes = DecodeFromSymbols(WideToAnsi(WithoutCodeWhitespace(code)), *symbols);
    EnvelopeStatus status = EnvelopeStatus::Complete;
    if (encrypted) {
        std::string plain = Decrypt(bytes, method, status);
        bytes.swap(plain);
    }
    result_ = AnsiToWide(bytes);
    Wipe(bytes.data(), bytes.size());
    return status == EnvelopeStatus::Complete ? CommandStatus::Done : CommandStatus::NotWhole;
}

void PageCommands::Forget() {
    Wipe(key_.bytes, sizeof key_.bytes);
    key_.length = 0;
    Wipe(result_.data(), result_.size() * sizeof(char16_t));
    result_.clear();
}

}  // namespace veilscript::web
