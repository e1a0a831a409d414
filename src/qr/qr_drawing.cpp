#include "qr/qr_drawing.h"

namespace veilscript {

namespace {

constexpr int kSvgPixelsPerModule = 8;

// Out of the symbol is the quiet zone, light; below the last row of the margin is nothing, drawn
// as the terminal's black.
bool DarkWithMargin(const QrSymbol& symbol, int x, int y) {
    x -= kQrQuietZone;
    y -= kQrQuietZone;
    return x >= 0 && y >= 0 && x < symbol.size && y < symbol.size && symbol.Dark(x, y);
}

}  // namespace

std::string QrSvg(const QrSymbol& symbol) {
    const std::string side = std::to_string(symbol.size + 2 * kQrQuietZone);
    const std::string pixels = std::to_string((symbol.size + 2 * kQrQuietZone) * kSvgPixelsPerModule);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
        pixels + "\" height=\"" + pixels + "\" viewBox=\"0 0 " + side + " " + side +
        "\" shape-rendering=\"crispEdges\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    // One rectangle per run of dark modules, one path per row: a renderer that stops at a long
    // path (Qt's does, past some thousands of commands) still draws every row.
    for (int y = 0; y < symbol.size; ++y) {
        std::string row;
        for (int x = 0; x < symbol.size;) {
            if (!symbol.Dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < symbol.size && symbol.Dark(x, y)) ++x;
            const std::string run = std::to_string(x - start);
            row.append("M").append(std::to_string(start + kQrQuietZone)).append(",");
            row.append(std::to_string(y + kQrQuietZone))
                .append("h")
                .append(run)
                .append("v1h-")
                .append(run)
                .append("z");
        }
        if (!row.empty()) svg += "<path fill=\"#000000\" d=\"" + row + "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

QrTerminalExtent TerminalExtentOf(const QrSymbol& symbol) {
    const int side = symbol.size + 2 * kQrQuietZone;
    return {side, (side + 1) / 2};
}

std::string QrTerminalBlocks(const QrSymbol& symbol) {
    const int side = symbol.size + 2 * kQrQuietZone;
    std::string text;
    for (int y = 0; y < side; y += 2) {
        text += "\033[40;37;1m";
        for (int x = 0; x < side; ++x) {
            const bool upperLight = !DarkWithMargin(symbol, x, y);
            const bool lowerLight = y + 1 < side && !DarkWithMargin(symbol, x, y + 1);
            text += upperLight && lowerLight ? "\u2588" : upperLight ? "\u2580" : lowerLight ? "\u2584" : " ";
        }
        text += "\033[0m\n";
    }
    return text;
}

}  // namespace veilscript
