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
    } else {  // characters shown as themselves lie below U+0100
        text.push_back(static_cast<char>(0xC0 | (character >> 6)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
    return text;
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
    const std::string where = CodePointText(character) + " " + LineAndColumnText(line, column) + ".";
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
    const std::string code = CodePointText(character);
    const std::string where = std::string(" ").append(LineAndColumnText(line, column)) + ".";
    const std::string named = IsShownAsItself(character) ? Pick("”" + Utf8Of(character) + "” (" + code + ")",
                                                        "“" + Utf8Of(character) + "” (" + code + ")")
                                                 : code;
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
