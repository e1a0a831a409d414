#pragma once

#include <cstdint>
#include <string_view>

namespace veilscript {

// A stored value as a signed 32-bit integer, or defaultValue when the text is not one: the
// window's settings file and the page's storage read their choices so (the page's reading is held
// to this one by its tests through web/bridge/core_facts_tool.cpp).
// Accepted: leading spaces, an optional sign, then decimal digits or hexadecimal digits introduced by
// "$", "x" or "X"; a text of three or more characters may also start with "0x" or "0X". Nothing may
// follow the digits, not even a space. Hexadecimal magnitudes run up to FFFFFFFF and are taken as
// the 32-bit two's complement, so "$FFFFFFFF" is -1 and "-$1" is -1 as well.
std::int32_t ParseSettingInteger(std::string_view text, std::int32_t defaultValue);

}  // namespace veilscript
