/*
 * Builds the sentences for refused texts and passwords from the message catalog the caller passes
 * in. The small pieces are made first, a character's name by NamedCharacterText and its place by
 * LineAndColumnText, and the longer refusals then take them as ready text in the same language.
 * Nothing is kept between calls.
 */
#include "messages/refusal_messages.h"

#include "codec/text_place.h"

namespace veilscript {

std::string NamedCharacterText(const MessageLanguage& language, char32_t character) {
    const std::string code = CodePointText(character);
    // A character that cannot be seen would leave an empty pair of quotes in the sentence, so its
    // code point has to do alone.
    if (!IsShownAsItself(character)) {
        return code;
    }
    return FormatMessage(language, MessageId::NamedCharacter, {Utf8Of(character), code});
}

std::string LineAndColumnText(const MessageLanguage& language, std::uint64_t line, std::uint64_t column) {
    return FormatMessage(language, MessageId::PlaceLineColumn, {line, column});
}

std::string NonAnsiTextMessage(const MessageLanguage& language, char32_t character, std::uint64_t line,
                               std::uint64_t column) {
    // The space between the two sentences is added here, as in the other refusals of two
    // sentences.
    return FormatMessage(language, MessageId::NonAnsi) + " " +
           FormatMessage(
               language, MessageId::TextHasCharacter,
               {NamedCharacterText(language, character), LineAndColumnText(language, line, column)});
}

std::string NonAnsiPasswordMessage(const MessageLanguage& language) {
    return FormatMessage(language, MessageId::NonAnsi) + " " +
           FormatMessage(language, MessageId::PasswordAboveLatin1);
}

std::string NonAnsiPasswordMessage(const MessageLanguage& language, std::uint64_t column) {
    return FormatMessage(language, MessageId::NonAnsi) + " " +
           FormatMessage(language, MessageId::PasswordAboveLatin1InColumn, {column});
}

std::string IllegalCharactersMessage(const MessageLanguage& language, char32_t character, std::uint64_t line,
                                     std::uint64_t column) {
    return FormatMessage(language, MessageId::IllegalCharacters) + " " +
           FormatMessage(
               language, MessageId::FirstIllegalIs,
               {NamedCharacterText(language, character), LineAndColumnText(language, line, column)});
}

// Starts without a space: QrRefusalMessage and QrReadRefusalMessage put one between the
// illegal-character refusal and this sentence.
std::string OtherAlphabetText(const MessageLanguage& language, std::string_view listName) {
    return FormatMessage(language, MessageId::OtherAlphabet, {listName});
}

std::string OtherAlphabetOptionText(const MessageLanguage& language, std::string_view optionName) {
    return FormatMessage(language, MessageId::OtherAlphabetOption, {optionName});
}

}  // namespace veilscript
