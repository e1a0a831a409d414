#pragma once

#include <array>
#include <string_view>

#include "codec/text_codec.h"

namespace veilscript {

// The alphabets as every front end offers them, by their position in the window's list: the
// list's text (the page's build reads these through web/bridge/core_facts_tool.cpp) and the
// tool's name for each.
struct AlphabetChoice {
    Alphabet symbols;
    std::string_view listText;
    std::string_view commandName;
};
inline constexpr std::array<AlphabetChoice, 3> kAlphabetChoices{{
    {kAlphabetHex, "ENCODING_HEX", "hex"},
    {kAlphabetLetters, "ENCODING_LETTERS", "letters"},
    {kAlphabetSymbols, "ENCODING_SYMBOLS", "symbols"},
}};
inline constexpr int kDefaultAlphabetItem = 1;

// The list's text ("ENCODING_HEX") and the tool's name ("hex") of an item; empty for a position
// outside the list.
constexpr std::string_view AlphabetListText(int item) {
    return item >= 0 && item < static_cast<int>(kAlphabetChoices.size())
               ? kAlphabetChoices[static_cast<std::size_t>(item)].listText
               : std::string_view();
}
constexpr std::string_view AlphabetCommandName(int item) {
    return item >= 0 && item < static_cast<int>(kAlphabetChoices.size())
               ? kAlphabetChoices[static_cast<std::size_t>(item)].commandName
               : std::string_view();
}

}  // namespace veilscript
