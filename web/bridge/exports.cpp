// The functions the worker calls. Texts cross as UTF-16 code units in buffers the worker
// allocates in the module's memory and wipes after use; there is one command at a time.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>
#include <string_view>

#include "hash/secure_zero.h"
#include "web/bridge/page_commands.h"
#include "web/bridge/page_messages.h"

// The envelope's progress goes to the worker's veilscriptProgress, when the worker gave one.
EM_JS(void, vs_report_progress, (int percent, int direction), {
    if (Module["veilscriptProgress"]) Module["veilscriptProgress"](percent, direction);
});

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

}  // extern "C"
