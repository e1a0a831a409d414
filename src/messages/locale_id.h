#pragma once

#include <cstdint>
#include <string_view>

namespace veilscript {

// Windows locale identifier of a POSIX locale name such as "sv_SE.UTF-8"; 1033 when unknown.
std::uint32_t LocaleIdFromName(std::string_view localeName);
// The user's locale (LC_ALL, then LC_MESSAGES, then LANG), read once per run.
std::uint32_t SystemLocaleId();

}  // namespace veilscript
