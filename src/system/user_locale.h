#pragma once

#include <langinfo.h>

#include <optional>
#include <string>

namespace veilscript {

// The user's locale name for one category, looked up as the C library does: LC_ALL, then the
// category's own variable (e.g. "LC_TIME"), then LANG. Empty when none is set.
std::string UserLocaleName(const char* categoryVariable);

// One nl_langinfo item of the named locale, converted from that locale's character set.
// nullopt when the locale is not installed or its text cannot be converted.
std::optional<std::u16string> LocaleInfoText(const std::string& localeName, nl_item item);

// Upper and lower case of one UTF-16 unit by the user's LC_CTYPE locale.
char16_t LocaleUpperCase(char16_t unit);
char16_t LocaleLowerCase(char16_t unit);

}  // namespace veilscript
