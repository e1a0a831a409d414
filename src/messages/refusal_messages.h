#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "messages/interface_language.h"
#include "messages/messages.h"

namespace veilscript {

// The words every front end uses when it refuses a text or cannot give a whole one (UTF-8), in a
// language of the catalog: the page names its own, the window and the tool take the interface
// language. A place is a line and a column from 1, columns in characters.

// The refusal, then the character's code point and its place.
std::string NonAnsiTextMessage(const MessageLanguage& language, char32_t character, std::uint64_t line,
                               std::uint64_t column);
// The password's own character is never named: a message may be read by someone else.
std::string NonAnsiPasswordMessage(const MessageLanguage& language);
std::string NonAnsiPasswordMessage(const MessageLanguage& language, std::uint64_t column);
// The refusal, the first illegal character and where it stands: shown as itself when it can be
// seen, and by its code point always.
std::string IllegalCharactersMessage(const MessageLanguage& language, char32_t character, std::uint64_t line,
                                     std::uint64_t column);
// The sentence after that refusal when the code is all in another alphabet, named as the
// encoding list names it ("ENCODING_HEX"), or by the tool's own name for it ("hex").
std::string OtherAlphabetText(const MessageLanguage& language, std::string_view listName);
std::string OtherAlphabetOptionText(const MessageLanguage& language, std::string_view optionName);
// "at line 4, column 19", for messages built around it.
std::string LineAndColumnText(const MessageLanguage& language, std::uint64_t line, std::uint64_t column);
// "“ä” (U+00E4)" for a character that can be seen, else only "U+0009".
std::string NamedCharacterText(const MessageLanguage& language, char32_t character);

inline std::string NonAnsiMessage() { return UserText(MessageId::NonAnsi); }
inline std::string NonAnsiTextMessage(char32_t character, std::uint64_t line, std::uint64_t column) {
    return NonAnsiTextMessage(InterfaceMessages(), character, line, column);
}
inline std::string NonAnsiPasswordMessage() { return NonAnsiPasswordMessage(InterfaceMessages()); }
inline std::string NonAnsiPasswordMessage(std::uint64_t column) {
    return NonAnsiPasswordMessage(InterfaceMessages(), column);
}
inline std::string IllegalCharactersMessage() { return UserText(MessageId::IllegalCharacters); }
inline std::string IllegalCharactersMessage(char32_t character, std::uint64_t line, std::uint64_t column) {
    return IllegalCharactersMessage(InterfaceMessages(), character, line, column);
}
inline std::string OtherAlphabetText(std::string_view listName) {
    return OtherAlphabetText(InterfaceMessages(), listName);
}
inline std::string OtherAlphabetOptionText(std::string_view optionName) {
    return OtherAlphabetOptionText(InterfaceMessages(), optionName);
}
inline std::string OddSymbolCountMessage() { return UserText(MessageId::OddSymbolCount); }
// The status line's notice after a decryption whose closing block was not a valid end.
inline std::string NotWholeTextNotice() { return UserText(MessageId::NotWholeTextNotice); }
inline std::string LineAndColumnText(std::uint64_t line, std::uint64_t column) {
    return LineAndColumnText(InterfaceMessages(), line, column);
}

}  // namespace veilscript
