/*
 * Looks up catalog messages and hands them to the page as UTF-8: one message filled in with
 * arguments, a refusal with its place, or the whole catalog as JSON. Requests arrive as plain
 * strings and integers, so each entry point that takes them checks them before it formats, and
 * answers nullopt when a name, language or number doesn't fit. Wording and lookup stay with the
 * message catalog; the code here splits, converts and escapes. No state is kept between calls.
 */
#include "web/bridge/page_messages.h"

#include <cstdint>
#include <vector>

#include "codec/alphabet_choices.h"
#include "codec/text_codec.h"
#include "messages/messages.h"
#include "messages/refusal_messages.h"

namespace veilscript::web {
namespace {

// Splits at U+0000; a request that ends in one has no empty field after it.
std::vector<std::string_view> Fields(std::string_view request) {
    // The fields are views into the request's own characters, so they hold only as long as those
    // do. An empty field in the middle is kept: "A\0\0B" gives "A", "" and "B". An empty request
    // gives no fields.
    std::vector<std::string_view> fields;
    while (!request.empty()) {
        const std::size_t end = request.find('\0');
        fields.push_back(request.substr(0, end));
        // The last field has no terminator. Going on would compute npos + 1, which wraps to 0, and
        // the loop would never end.
        if (end == std::string_view::npos) break;
        request.remove_prefix(end + 1);
    }
    return fields;
}

// Digits only, no leading zero and small enough: "010" stays text, so that it reads as given.
std::optional<std::uint64_t> NumberIn(std::string_view text) {
    // Nineteen digits reach at most 9999999999999999999, which still fits in 64 bits, so the sum
    // below can't overflow. A lone "0" is a number.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return value;
}

void AppendJsonString(std::string& json, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    json.push_back('"');
    for (const char unit : text) {
        const auto byte = static_cast<unsigned char>(unit);
        if (unit == '"' || unit == '\\') {
            json.push_back('\\');
            json.push_back(unit);
        } else if (byte < 0x20) {
            json.append("\\u00");
            json.push_back(kHex[byte >> 4]);
            json.push_back(kHex[byte & 0xF]);
        } else {
            json.push_back(unit);
        }
    }
    json.push_back('"');
}

// A column that lacks a text borrows English, as FormatMessage does.
std::string_view TextOrEnglish(const MessageLanguage& language, MessageId id) {
    // Still empty when English lacks the text too, which PageCatalogs uses to skip a message.
    const std::string_view own = OwnMessageText(language, id);
    return own.empty() ? OwnMessageText(EnglishMessages(), id) : own;
}

}  // namespace

std::optional<std::string> PageMessage(std::string_view request) {
    const std::vector<std::string_view> fields = Fields(request);
    if (fields.size() < 2) return std::nullopt;
    const std::optional<MessageId> id = MessageIdNamed(fields[0]);
    const MessageLanguage* language = FindMessageLanguage(fields[1]);
    if (!id || language == nullptr) return std::nullopt;
    std::vector<MessageArgument> arguments;
    for (std::size_t index = 2; index < fields.size(); ++index) {
        if (const auto number = NumberIn(fields[index])) {
            arguments.emplace_back(*number);
        } else {
            // Text that is no plain number goes in as it stands, an empty field included.
            arguments.emplace_back(fields[index]);
        }
    }
    return FormatMessage(*language, *id, arguments);
}

std::optional<std::string> PageRefusalMessage(int refusal, std::string_view languageCode, int line,
                                              int column, int codePoint) {
    const MessageLanguage* found = FindMessageLanguage(languageCode);
    // Negative values must stop here: cast to unsigned 64 bits below, -1 would turn into a huge
    // line or column number.
    if (found == nullptr || line < 0 || column < 0 || codePoint < 0 || codePoint > 0x10FFFF)
        return std::nullopt;
    const MessageLanguage& language = *found;
    const auto character = static_cast<char32_t>(codePoint);
    // A number outside the enum matches no case and ends in the nullopt after the switch.
    switch (static_cast<PageRefusal>(refusal)) {
        case PageRefusal::NotAnsiText:
            if (line == 0) return FormatMessage(language, MessageId::NonAnsi);
            return NonAnsiTextMessage(language, character, static_cast<std::uint64_t>(line),
                                      static_cast<std::uint64_t>(column));
        case PageRefusal::NotAnsiPassword:
            // A password is placed by its column alone; the line is ignored.
            if (column == 0) return NonAnsiPasswordMessage(language);
            return NonAnsiPasswordMessage(language, static_cast<std::uint64_t>(column));
        case PageRefusal::Incomplete:
            return FormatMessage(language, MessageId::OddSymbolCount);
        case PageRefusal::IllegalChars:
            if (line == 0) return FormatMessage(language, MessageId::IllegalCharacters);
            return IllegalCharactersMessage(language, character, static_cast<std::uint64_t>(line),
                                            static_cast<std::uint64_t>(column));
    }
    return std::nullopt;
}

std::optional<std::string> PageOtherAlphabetMessage(int item, std::string_view languageCode) {
    const MessageLanguage* language = FindMessageLanguage(languageCode);
    const std::string_view name = AlphabetListText(item);
    if (language == nullptr || name.empty()) return std::nullopt;
    return OtherAlphabetText(*language, name);
}

std::string PageCatalogs() {
    std::string json = "{\"languages\":[";
    for (const MessageLanguage* language : MessageLanguages()) {
        // A comma is due unless the array has just been opened.
        if (json.back() != '[') json.push_back(',');
        json.append("{\"code\":");
        AppendJsonString(json, language->code);
        json.append(",\"groupSeparator\":");
        AppendJsonString(json, language->digitGroupSeparator);
        json.push_back('}');
    }
    json.append("],\"texts\":{");
    bool first = true;
    for (std::size_t index = 0; index < kMessageCount; ++index) {
        const auto id = static_cast<MessageId>(index);
        // A text that this build leaves out (the tool's and the window's own) is not listed.
        if (TextOrEnglish(EnglishMessages(), id).empty()) continue;
        // The flag changes only for a message that is written, so skipped ones leave no stray
        // comma.
        if (!first) json.push_back(',');
        first = false;
        AppendJsonString(json, MessageName(id));
        json.append(":[");
        // Same order as the "languages" array above, so the text at position n belongs to language
        // n. Borrowed English fills gaps, which would otherwise be empty strings.
        for (const MessageLanguage* language : MessageLanguages()) {
            if (json.back() != '[') json.push_back(',');
            AppendJsonString(json, TextOrEnglish(*language, id));
        }
        json.push_back(']');
    }
    json.append("}}");
    return json;
}

}  // namespace veilscript::web
