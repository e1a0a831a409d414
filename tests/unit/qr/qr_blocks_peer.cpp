// Apart from the other peers: it reports through GoogleTest, which the window's Qt tests do not
// link.
#include <gtest/gtest.h>

#include "qr_peer.h"

namespace veilscript::qr_test {

// Half blocks, two module rows a line, back into modules; light is the terminal's bright white.
std::vector<std::vector<bool>> ModulesOfBlocks(const std::string& terminal) {
    std::vector<std::vector<bool>> rows;
    std::string text;
    for (const char c : terminal) {
        if (c != '\r') text.push_back(c);
    }
    const std::string start = "\033[40;37;1m";
    const std::string end = "\033[0m";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) {
            ADD_FAILURE() << "a last line without its line feed";
            break;
        }
        std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (!line.starts_with(start) || !line.ends_with(end)) {
            ADD_FAILURE() << "not a line of blocks: " << line;
            break;
        }
        line = line.substr(start.size(), line.size() - start.size() - end.size());
        std::vector<bool> upper, lower;
        for (std::size_t i = 0; i < line.size();) {
            const bool blank = line[i] == ' ';
            const std::string cell = blank ? " " : line.substr(i, 3);
            i += cell.size();
            const bool upperLight = cell == "\u2588" || cell == "\u2580";
            const bool lowerLight = cell == "\u2588" || cell == "\u2584";
            if (!blank && !upperLight && !lowerLight) {
                ADD_FAILURE() << "not a block: " << cell;
                return rows;
            }
            upper.push_back(!upperLight);
            lower.push_back(!lowerLight);
        }
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return rows;
}

}  // namespace veilscript::qr_test
