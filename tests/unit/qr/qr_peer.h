#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qr/code_qr.h"

namespace veilscript::qr_test {

// Whether a program is on the PATH; a peer that is missing makes its tests skip.
bool HasProgram(const std::string& name);

// A file in a folder of its own, removed with the folder when the test program ends.
std::string ScratchPath(const std::string& name);

// The symbol with its quiet zone as a grey-scale picture, scale pixels a module; light and dark
// as given, drawn without the code's own drawing functions.
void WritePgm(const std::string& path, const std::vector<std::vector<bool>>& dark, int scale);
std::vector<std::vector<bool>> ModulesWithQuietZone(const QrSymbol& symbol);

// The tool's terminal blocks (half blocks, two module rows a line, light as the terminal's bright
// white, as a pty or a pipe gives them) back into rows of modules, dark as true; a line of another
// kind is a GoogleTest failure (qr_blocks_peer.cpp, for the GoogleTest programs only).
std::vector<std::vector<bool>> ModulesOfBlocks(const std::string& terminal);

// What an SVG picture of a symbol draws, as geometry: its viewBox (a square of side units from
// 0,0), its width and height in pixels, whether a white rectangle fills it all, and each unit
// square a black path covers, rows from the top. The paths are read as rectangles drawn with
// M x,y and relative h and v moves; anything else in a path leaves parsed false.
struct SvgModules {
    bool parsed = false;
    int side = 0;
    int widthPixels = 0;
    int heightPixels = 0;
    bool whiteBackground = false;
    std::vector<std::vector<bool>> dark;
};
SvgModules ModulesOfSvg(const std::string& svg);

// What zbarimg reads from an image, without its charset conversion and its final line break;
// nothing when it finds no QR code or fails.
std::optional<std::string> ZbarRead(const std::string& imagePath);

// Runs a shell command; true when it ends with status 0.
bool Run(const std::string& command);

}  // namespace veilscript::qr_test
