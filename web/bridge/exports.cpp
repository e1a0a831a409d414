// The functions the worker calls. Texts cross as UTF-16 code units in buffers the worker
// allocates in the module's memory and wipes after use; there is one command at a time.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>
#include <string_view>

#include "hash/secure_zero.h"
#include "messages/messages.h"
#include "strength/passphrase.h"
#include "strength/strength_verdict.h"
#include "web/bridge/page_commands.h"
#include "web/bridge/page_messages.h"

// The envelope's progress goes to the worker's veilscriptProgress, when the worker gave one.
// JavaScript: clang-format would lay it out as C++ (and make === into == =).
// clang-format off
EM_JS(void, vs_report_progress, (int percent, int direction), {
    if (Module["veilscriptProgress"]) Module["veilscriptProgress"](percent, direction);
});
// clang-format on

namespace {

// The commands hold a key that can be neither copied nor moved, so they are made in place and
// given their progress report after.
veilscript::web::PageCommands commands;
[[maybe_unused]] const bool progressReported = [] {
    commands.SetProgress([](int percent, veilscript::ProgressDirection direction) {
        vs_report_progress(percent, static_cast<int>(direction));
    });
    return true;
}();

// The last text asked of the catalog, UTF-8; it may name a character of the text, so it goes
// with the rest in vs_forget.
std::string messageText;

int KeepMessage(std::optional<std::string> text) {
    if (!text) return -1;
    messageText = std::move(*text);
    return static_cast<int>(messageText.size());
}

std::string_view Bytes(const char* bytes, int length) {
    return length > 0 ? std::string_view(bytes, static_cast<std::size_t>(length)) : std::string_view();
}

std::u16string_view View(const char16_t* units, int length) {
    return length > 0 ? std::u16string_view(units, static_cast<std::size_t>(length)) : std::u16string_view();
}

// The last estimate's weakness, and the last suggested passphrase until vs_forget.
bool lastWeak = false;
std::optional<veilscript::Passphrase> suggested;

// 8-bit text as UTF-8, each byte its own code point.
std::string Latin1AsUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size() * 2);  // one buffer: no copy of a passphrase is left behind
    for (const char byte : latin1) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            utf8.push_back(byte);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (value >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
    return utf8;
}

const veilscript::MessageLanguage* LanguageOf(const char* code, int length) {
    return veilscript::FindMessageLanguage(Bytes(code, length));
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int vs_check(const char16_t* text, int textLength, const char16_t* password,
                                  int passwordLength, int decodingAlphabet) {
    return static_cast<int>(
        commands.Check(View(text, textLength), View(password, passwordLength), decodingAlphabet));
}

// Where the character that Check or vs_decode refused stands.
EMSCRIPTEN_KEEPALIVE int vs_place_line() { return commands.Place().line; }

EMSCRIPTEN_KEEPALIVE int vs_place_column() { return commands.Place().column; }

EMSCRIPTEN_KEEPALIVE int vs_place_code_point() { return commands.Place().codePoint; }

// Whether a message shows that character itself too, by the core's rule.
EMSCRIPTEN_KEEPALIVE int vs_place_shown() { return commands.Place().shown ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE int vs_make_key(const char16_t* password, int length, int method) {
    return commands.MakeKey(View(password, length), method) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int vs_encode(const char16_t* text, int length, int alphabet, int encrypted,
                                   int method) {
    return static_cast<int>(commands.Encode(View(text, length), alphabet, encrypted != 0, method));
}

EMSCRIPTEN_KEEPALIVE int vs_decode(const char16_t* code, int length, int alphabet, int encrypted,
                                   int method) {
    return static_cast<int>(commands.Decode(View(code, length), alphabet, encrypted != 0, method));
}

EMSCRIPTEN_KEEPALIVE int vs_qr_payload(const char16_t* code, int length, int alphabet) {
    return static_cast<int>(commands.QrPayload(View(code, length), alphabet));
}

EMSCRIPTEN_KEEPALIVE const char16_t* vs_result() { return commands.Result().data(); }

EMSCRIPTEN_KEEPALIVE int vs_result_length() { return static_cast<int>(commands.Result().size()); }

EMSCRIPTEN_KEEPALIVE void vs_warm_up() { veilscript::web::PageCommands::WarmUp(); }

EMSCRIPTEN_KEEPALIVE void vs_forget() {
    commands.Forget();
    suggested.reset();
    veilscript::SecureZero(messageText.data(), messageText.size());
    messageText.clear();
}

// A refusal worded by the catalog (see page_messages.h): the length in bytes of the UTF-8 text that
// vs_message_text then points at, or -1 for an unknown language or refusal. The page's other texts
// are embedded into it by its build, so the worker has no call for them.
EMSCRIPTEN_KEEPALIVE int vs_refusal_message(int refusal, const char* language, int languageLength, int line,
                                            int column, int codePoint) {
    return KeepMessage(veilscript::web::PageRefusalMessage(refusal, Bytes(language, languageLength), line,
                                                           column, codePoint));
}

// After a decode refused for its characters: the sentence that names the alphabet the code is
// all in, in the language given, its length as vs_refusal_message's; -1 when it is in none.
EMSCRIPTEN_KEEPALIVE int vs_other_alphabet_message(const char* language, int languageLength) {
    return KeepMessage(veilscript::web::PageOtherAlphabetMessage(commands.Place().otherAlphabet,
                                                                 Bytes(language, languageLength)));
}

EMSCRIPTEN_KEEPALIVE const char* vs_message_text() { return messageText.data(); }

// The password's strength for the method, worded as the window words it (the UTF-8 length, for
// vs_message_text), or -1 without a verdict: an unknown language or method, an empty password, or
// one with a character above U+00FF, which the commands would refuse. vs_strength_weak tells
// whether it is weak. The password's 8-bit copy is wiped before this returns.
EMSCRIPTEN_KEEPALIVE int vs_strength(const char16_t* password, int length, int method, const char* language,
                                     int languageLength) {
    const veilscript::MessageLanguage* words = LanguageOf(language, languageLength);
    const std::optional<veilscript::CipherMethod> chosen = veilscript::CipherMethodForItem(method);
    const std::u16string_view units = View(password, length);
    if (words == nullptr || !chosen || units.empty()) return -1;
    std::string latin1;
    latin1.reserve(units.size());
    bool beyondLatin1 = false;
    for (const char16_t unit : units) {
        beyondLatin1 |= unit > 0xFF;
        latin1.push_back(static_cast<char>(unit & 0xFF));
    }
    std::optional<veilscript::StrengthVerdict> verdict;
    if (!beyondLatin1) verdict = veilscript::JudgePassword(latin1, *chosen);
    veilscript::SecureZero(latin1.data(), latin1.size());
    if (!verdict) return -1;
    lastWeak = verdict->weak;
    return KeepMessage(veilscript::VerdictText(*words, *verdict));
}

EMSCRIPTEN_KEEPALIVE int vs_strength_weak() { return lastWeak ? 1 : 0; }

// A passphrase of words words in the language's list (UTF-8, for vs_message_text), drawn with
// crypto.getRandomValues; -1 for an unknown language or a count out of range. It stays for
// vs_passphrase_strength until vs_forget.
EMSCRIPTEN_KEEPALIVE int vs_passphrase(int words, const char* language, int languageLength) {
    const veilscript::MessageLanguage* wordsLanguage = LanguageOf(language, languageLength);
    if (wordsLanguage == nullptr || words < 1 || words > veilscript::kMostPassphraseWords) return -1;
    suggested.reset();
    suggested.emplace(veilscript::SuggestPassphrase(words, wordsLanguage->code));
    return KeepMessage(Latin1AsUtf8(suggested->Text()));
}

// The strength of the last passphrase for the method, worded in full.
EMSCRIPTEN_KEEPALIVE int vs_passphrase_strength(int method, const char* language, int languageLength) {
    const veilscript::MessageLanguage* words = LanguageOf(language, languageLength);
    const std::optional<veilscript::CipherMethod> chosen = veilscript::CipherMethodForItem(method);
    if (words == nullptr || !chosen || !suggested) return -1;
    return KeepMessage(veilscript::PassphraseStrengthText(*words, *suggested, *chosen));
}

}  // extern "C"
