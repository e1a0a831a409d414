#include "system/refusal_messages.h"

#include "codec/text_place.h"
#include "system/interface_language.h"

namespace veilscript {
namespace {

// "“ä” (U+00E4)" for a character that can be seen, else only "U+0009".
std::string NamedCharacter(char32_t character) {
    const std::string code = CodePointText(character);
    if (!IsShownAsItself(character)) {
        return code;
    }
    return UserText(MessageId::NamedCharacter, {Utf8Of(character), code});
}

}  // namespace

std::string LineAndColumnText(std::uint64_t line, std::uint64_t column) {
    return UserText(MessageId::PlaceLineColumn, {line, column});
}

std::string NonAnsiMessage() { return UserText(MessageId::NonAnsi); }

std::string NonAnsiTextMessage(char32_t character, std::uint64_t line, std::uint64_t column) {
    return NonAnsiMessage() + " " +
           UserText(MessageId::TextHasCharacter,
                    {NamedCharacter(character), LineAndColumnText(line, column)});
}

std::string NonAnsiPasswordMessage() {
    return NonAnsiMessage() + " " + UserText(MessageId::PasswordAboveLatin1);
}

std::string NonAnsiPasswordMessage(std::uint64_t column) {
    return NonAnsiMessage() + " " + UserText(MessageId::PasswordAboveLatin1InColumn, {column});
}

std::string IllegalCharactersMessage() { return UserText(MessageId::IllegalCharacters); }

std::string IllegalCharactersMessage(char32_t character, std::uint64_t line, std::uint64_t column) {
    return IllegalCharactersMessage() + " " +
           UserText(MessageId::FirstIllegalIs, {NamedCharacter(character), LineAndColumnText(line, column)});
}

std::string OddSymbolCountMessage() { return UserText(MessageId::OddSymbolCount); }

std::string NotWholeTextNotice() { return UserText(MessageId::NotWholeTextNotice); }

}  // namespace veilscript
