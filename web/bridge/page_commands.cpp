#include "web/bridge/page_commands.h"

#include <algorithm>
#include <optional>

#include "cipher/cipher_method.h"
#include "codec/latin1_composition.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "hash/md5.h"
#include "hash/sha256.h"
#include "hash/sha384.h"

namespace veilscript::web {
namespace {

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
    place_.shown = withCharacter && IsShownAsItself(place.codePoint);
}

CheckStatus PageCommands::Check(std::u16string_view text, std::u16string_view password,
                                int decodingAlphabet) {
    place_ = {};
    const auto symbols = AlphabetForItem(decodingAlphabet);
    // The core's reading rules: a code without the characters it ignores, a text composed.
    std::string latin1;
    if (const std::size_t refused = symbols ? CodeAsLatin1(text, latin1) : ComposeLatin1(text, latin1);
        refused != std::u16string_view::npos) {
        NoteRefused(text, refused, true);
        return CheckStatus::NotAnsiText;
    }
    Wipe(latin1.data(), latin1.size());
    // The password's character is never reported: a message may end up where others read it.
    if (const std::size_t refused = ComposeLatin1(password, latin1); refused != std::u16string_view::npos) {
        Wipe(latin1.data(), latin1.size());
        NoteRefused(password, refused, false);
        return CheckStatus::NotAnsiPassword;
    }
    Wipe(latin1.data(), latin1.size());
    if (symbols && IsIncompleteCode(text, *symbols)) {
        return CheckStatus::Incomplete;
    }
    return CheckStatus::Ready;
}

bool PageCommands::MakeKey(std::u16string_view password, int method) {
    Forget();
    const std::optional<CipherMethod> chosen = CipherMethodForItem(method);
    if (!chosen) {
        return false;
    }
    // Composed as the window composes it: a password typed on macOS arrives decomposed. Check has
    // made sure it composes.
    std::string bytes;
    ComposeLatin1(password, bytes);
    key_.Derive(*chosen, bytes);
    Wipe(bytes.data(), bytes.size());
    return true;
}

CommandStatus PageCommands::Encode(std::u16string_view text, int alphabet, bool encrypted, int method) {
    result_.clear();
    const auto symbols = AlphabetForItem(alphabet);
    const std::optional<CipherMethod> chosen = CipherMethodForItem(method);
    if (!symbols || (encrypted && (!chosen || !key_.Made()))) {
        return CommandStatus::Unchanged;
    }
    std::string bytes;
    ComposeLatin1(text, bytes);  // Check has made sure it composes
    if (encrypted) {
        std::string cipher = EncryptWithMethod(*chosen, key_, bytes, progress_);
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
    if (const std::size_t illegal = FindFirstIllegalChar(code, *symbols);
        illegal != std::u16string_view::npos) {
        NoteRefused(code, illegal, true);
        place_.otherAlphabet = DetectOtherAlphabet(code, *symbols).value_or(-1);
        return CommandStatus::IllegalChars;
    }
    const std::optional<CipherMethod> chosen = CipherMethodForItem(method);
    if (encrypted && (!chosen || !key_.Made())) {
        return CommandStatus::Unchanged;
    }
    std::string bytes = DecodeFromSymbols(WideToAnsi(WithoutCodeWhitespace(code)), *symbols);
    EnvelopeStatus status = EnvelopeStatus::Complete;
    if (encrypted) {
        std::string plain = DecryptWithMethod(*chosen, key_, bytes, status, progress_);
        bytes.swap(plain);
    }
    result_ = AnsiToWide(bytes);
    Wipe(bytes.data(), bytes.size());
    return status == EnvelopeStatus::Complete ? CommandStatus::Done : CommandStatus::NotWhole;
}

CommandStatus PageCommands::QrPayload(std::u16string_view code, int alphabet) {
    result_.clear();
    place_ = {};
    const auto symbols = AlphabetForItem(alphabet);
    if (!symbols) {
        return CommandStatus::Unchanged;
    }
    if (const std::size_t illegal = FindFirstIllegalChar(code, *symbols);
        illegal != std::u16string_view::npos) {
        NoteRefused(code, illegal, true);
        place_.otherAlphabet = DetectOtherAlphabet(code, *symbols).value_or(-1);
        return CommandStatus::IllegalChars;
    }
    if (IsIncompleteCode(code, *symbols)) {
        return CommandStatus::Incomplete;
    }
    result_ = WithoutCodeWhitespace(code);
    // Every unit left is one of the alphabet's symbols, all of them ASCII.
    for (char16_t& unit : result_) {
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - (u'a' - u'A'));
    }
    return CommandStatus::Done;
}

void PageCommands::Forget() {
    key_.Forget();
    Wipe(result_.data(), result_.size() * sizeof(char16_t));
    result_.clear();
}

}  // namespace veilscript::web
