#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/text_codec.h"

namespace veilscript {

// A QR symbol, its modules without the quiet zone.
struct QrSymbol {
    int size = 0;  // modules per side
    int version = 0;
    std::vector<bool> dark;  // row by row, size * size

    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// The page's build reads the "inline constexpr" lines of this header too (web/page/display_limits.mjs),
// so each keeps the form "inline constexpr int kName = decimal;".

// The light margin every reader needs around a symbol, in modules.
inline constexpr int kQrQuietZone = 4;

// What one version-40 symbol at error correction M holds of a code: hex digits and the letters
// are upper-case characters of QR's alphanumeric mode, the signs are not and go in byte mode.
inline constexpr int kQrAlphanumericLimit = 3391;
inline constexpr int kQrByteLimit = 2331;
std::size_t QrSymbolLimit(Alphabet alphabet);

enum class QrRefusal { None, NoCode, IllegalCharacter, OddSymbolCount, TooLong };

struct CodeQr {
    QrRefusal refusal = QrRefusal::None;
    QrSymbol symbol;
    // What the symbol holds: the code as a command reads it, whitespace left out, in upper case
    // (the codec reads either case, and the alphanumeric mode has only upper case).
    std::string payload;
    // For IllegalCharacter: the index in the text as given of the first illegal character, and
    // the item of the one other alphabet the whole code is written in, if it is.
    std::size_t illegalIndex = 0;
    std::optional<int> otherAlphabet;
    // For TooLong: the code's symbols, whitespace not counted, and what a symbol holds.
    std::size_t symbolCount = 0;
    std::size_t limit = 0;
};

// The QR code of the text of a code box, read with the codec's rules, as a decoding command reads
// it: code whitespace ignored, a character outside the alphabet refused first, then an odd count.
// Error correction stays at M even where the chosen version has room for more: the level is what
// the window, the tool and their manuals promise, and a higher one would not make the symbol
// smaller or larger.
CodeQr MakeCodeQr(std::u16string_view text, Alphabet alphabet);

// The QR code of a code already read and judged whole, as the tool reads one in pieces: its
// symbols, whitespace left out, in the upper case of the alphabet, at most QrSymbolLimit.
CodeQr MakeCodeQrOfSymbols(std::string symbols, Alphabet alphabet);

// The refusal in the words the commands use for the same fault; text is the one MakeCodeQr read,
// to place an illegal character by line and column.
std::string QrRefusalMessage(const CodeQr& result, std::u16string_view text);

}  // namespace veilscript
