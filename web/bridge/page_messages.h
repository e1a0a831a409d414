#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veilscript::web {

// The catalog's texts for the page, in the language the page names ("sv", "en"); UTF-8. The
// worker words the refusals; the catalog program (catalog_tool.cpp) gives the rest to the page's
// build and its tests.

// request: the message's name, its language and its arguments, each ended by U+0000 or the end:
// "QrTooLong\0sv\03391\02953". An argument of decimal digits without a leading zero is a number,
// grouped where the text groups it. Nothing when the name or the language is unknown.
std::optional<std::string> PageMessage(std::string_view request);

// A refusal worded in full, as the window words it. The numbers cross to JavaScript: 1 to 3 are
// the check's (CheckStatus), 4 is a code's illegal character. A line of 0 (a column of 0 for the
// password) leaves the place out.
enum class PageRefusal : int { NotAnsiText = 1, NotAnsiPassword = 2, Incomplete = 3, IllegalChars = 4 };
std::optional<std::string> PageRefusalMessage(int refusal, std::string_view language, int line, int column,
                                              int codePoint);

// The sentence that follows the refusal of a code that is all in the alphabet of item (0 to 2)
// of the encoding list; nothing for another item or an unknown language.
std::optional<std::string> PageOtherAlphabetMessage(int item, std::string_view language);

// Every language and every text as one JSON object, placeholders as they stand, for the page's
// build to embed:
// {"languages":[{"code":"sv","groupSeparator":"\u00a0"},...],"texts":{"NonAnsi":["sv text","en text"],...}}
// Names in the catalog's order and columns in its order of languages, so that the same catalog
// always gives the same bytes.
std::string PageCatalogs();

}  // namespace veilscript::web
