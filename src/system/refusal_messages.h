#pragma once

#include <cstdint>
#include <string>

#include "system/messages.h"

namespace veilscript {

// The words every front end uses when it refuses a text or cannot give a whole one, in the
// interface language (UTF-8). A place is a line and a column from 1, columns in characters.

std::string NonAnsiMessage();
// The message above, then the character's code point and its place.
std::string NonAnsiTextMessage(char32_t character, std::uint64_t line, std::uint64_t column);
// The password's own character is never named: a message may be read by someone else.
std::string NonAnsiPasswordMessage();
std::string NonAnsiPasswordMessage(std::uint64_t column);

std::string IllegalCharactersMessage();
// The message above, the first illegal character and where it stands: shown as itself when it
// can be seen, and by its code point always.
std::string IllegalCharactersMessage(char32_t character, std::uint64_t line, std::uint64_t column);

std::string OddSymbolCountMessage();

// The status line's notice after a decryption whose closing block was not a valid end.
std::string NotWholeTextNotice();

// "at line 4, column 19", for messages built around it; CodePointText comes with the catalog.
std::string LineAndColumnText(std::uint64_t line, std::uint64_t column);

}  // namespace veilscript
