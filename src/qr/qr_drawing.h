#pragma once

#include <string>

#include "qr/code_qr.h"

namespace veilscript {

// The symbol with its quiet zone as an SVG picture, one unit per module, dark on white, drawn at
// eight pixels a module unless the viewer scales it.
std::string QrSvg(const QrSymbol& symbol);

// The symbol with its quiet zone for a terminal, as qrencode's ansiutf8 draws it: two module rows
// per line in half and full blocks, light modules in bright white on black, so that the code
// reads the same on a light and a dark terminal.
std::string QrTerminalBlocks(const QrSymbol& symbol);

// What the blocks take on a terminal: a column a module, a line two module rows, each line ended
// by a line feed.
struct QrTerminalExtent {
    int columns = 0;
    int lines = 0;
};
QrTerminalExtent TerminalExtentOf(const QrSymbol& symbol);

}  // namespace veilscript
