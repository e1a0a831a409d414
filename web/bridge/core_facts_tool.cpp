// What the page's build takes from the core besides its texts, printed as JSON under Node: the
// two lists with their texts, defaults and which methods are Blowfish's, the password limit, the
// keys the choices are kept under, and the characters decoding passes over in a code (as ranges
// of code points, found by asking the decoder's own rule of every one). With "setting-integers",
// a default and texts, it prints how the window reads each text as a stored choice, which the
// page's tests hold the page's own reading against.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cipher/cipher_method.h"
#include "codec/alphabet_choices.h"
#include "codec/text_codec.h"
#include "keys/password_limit.h"
#include "settings/setting_integer.h"
#include "settings/settings_keys.h"

namespace {

// The texts are plain ASCII without quotes or backslashes; anything else is not written.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
            static_cast<unsigned char>(c) >= 0x80) {
            std::fputs("a text the page's build cannot quote\n", stderr);
            std::exit(1);
        }
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::string StorageKey(std::string_view key) {
    return Quoted("veilscript." + std::string(veilscript::kSettingsSection) + "." + std::string(key));
}

std::string CodeWhitespaceRanges() {
    std::string ranges;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!veilscript::IsCodeWhitespace(c)) continue;
        char32_t last = c;
        while (last < 0x10FFFF && veilscript::IsCodeWhitespace(last + 1)) ++last;
        if (!ranges.empty()) ranges += ",";
        ranges += "[" + std::to_string(c) + "," + std::to_string(last) + "]";
        c = last;
    }
    return "[" + ranges + "]";
}

// The texts after the default, each read as a stored choice, as a JSON array.
int PrintSettingIntegers(int count, char** texts, std::int32_t defaultValue) {
    std::string json = "[";
    for (int at = 0; at < count; ++at) {
        if (at > 0) json += ",";
        json += std::to_string(veilscript::ParseSettingInteger(texts[at], defaultValue));
    }
    json += "]\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    using namespace veilscript;
    if (argumentCount >= 3 && std::string_view(arguments[1]) == "setting-integers") {
        return PrintSettingIntegers(argumentCount - 3, arguments + 3, std::atoi(arguments[2]));
    }
    std::string json = "{\"alphabets\":[";
    for (const AlphabetChoice& alphabet : kAlphabetChoices) {
        if (json.back() != '[') json += ",";
        json += Quoted(alphabet.listText);
    }
    json += "],\"defaultAlphabet\":" + std::to_string(kDefaultAlphabetItem) + ",\"methods\":[";
    for (const CipherMethodEntry& method : kCipherMethods) {
        if (json.back() != '[') json += ",";
        json += "{\"text\":" + Quoted(method.listText) +
                ",\"blowfish\":" + (UsesBlowfish(method) ? "true" : "false") + "}";
    }
    json += "],\"defaultMethod\":" + std::to_string(static_cast<int>(kDefaultCipherMethod));
    json += ",\"passwordLimit\":" + std::to_string(kPasswordLimit);
    json +=
        ",\"encodingKey\":" + StorageKey(kEncodingKey) + ",\"encryptionKey\":" + StorageKey(kEncryptionKey);
    json += ",\"codeWhitespace\":" + CodeWhitespaceRanges() + "}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}
