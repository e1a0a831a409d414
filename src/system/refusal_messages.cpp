#include "system/refusal_messages.h"

#include <cstdio>

#include "codec/text_place.h"
#include "system/interface_language.h"

namespace veilscript {
namespace {

std::string Pick(std::string_view swedish, std::string_view english) {
    return std::string(PickText(swedish, english));
}

std::string Utf8Of(char32_t character) {
    std::string text;
    if (character < 0x80) {
        text.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (character >> 6)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (character >> 12)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (character >> 18)));
        text.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
    return text;
}

// "“ä” (U+00E4)" for a character that can be seen, else only "U+0009".
std::string NamedCharacter(char32_t character) {
    const std::string code = CodePointText(character);
    if (!IsShownAsItself(character)) {
        return code;
    }
    return Pick("”" + Utf8Of(character) + "” (" + code + ")", "“" + Utf8Of(character) + "” (" + code + ")");
}

}  // namespace

std::string LineAndColumnText(std::uint64_t line, std::uint64_t column) {
    const std::string lineText = std::to_string(line);
    const std::string columnText = std::to_string(column);
    return Pick("på rad " + lineText + ", kolumn " + columnText, "at line " + lineText + ", column " + columnText);
}

std::string CodePointText(char32_t character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

std::string NonAnsiMessage() {
    return Pick("Programmet är endast kompatibelt med ANSI-tecken.",
                "This program is only compatible with ANSI chars.");
}

std::string NonAnsiTextMessage(char32_t character, std::uint64_t line, std::uint64_t column) {
    const std::string where = NamedCharacter(character) + " " + LineAndColumnText(line, column) + ".";
    return NonAnsiMessage() + " " + Pick("Texten har " + where, "The text has " + where);
}

std::string NonAnsiPasswordMessage() {
    return NonAnsiMessage() + " " +
           Pick("Lösenordet har ett tecken över U+00FF.", "The password has a character above U+00FF.");
}

std::string NonAnsiPasswordMessage(std::uint64_t column) {
    const std::string columnText = std::to_string(column);
    return NonAnsiMessage() + " " +
           Pick("Lösenordet har ett tecken över U+00FF i kolumn " + columnText + ".",
                "The password has a character above U+00FF in column " + columnText + ".");
}

std::string IllegalCharactersMessage() {
    return Pick("Texten innehåller otillåtna tecken för denna kodning.",
                "The text contains illegal characters for this encoding.");
}

std::string IllegalCharactersMessage(char32_t character, std::uint64_t line, std::uint64_t column) {
    const std::string where = std::string(" ").append(LineAndColumnText(line, column)) + ".";
    const std::string named = NamedCharacter(character);
    return IllegalCharactersMessage() + " " + Pick("Det första är " + named + where, "The first is " + named + where);
}

std::string OddSymbolCountMessage() {
    return Pick("Koden är ofullständig: den har ett udda antal tecken.",
                "The code is incomplete: it has an odd number of symbols.");
}

std::string NotWholeTextNotice() {
    return Pick("Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger tillbaka koden.",
                "The code did not decrypt to a whole text: check the password, the method and the code. "
                "Ctrl+Z brings the code back.");
}

}  // namespace veilscript
