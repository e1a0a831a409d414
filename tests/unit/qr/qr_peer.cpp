/*
 * Checks QR pictures by means other than the code under test: it draws modules as a PGM file,
 * turns an SVG back into modules and has zbarimg decode an image. Module grids are rows from the
 * top with true for dark, so a grid from ModulesWithQuietZone can go straight to WritePgm or be
 * compared with the dark grid of ModulesOfSvg. File names come from ScratchPath, and names that
 * enter a shell command pass through Quoted first.
 */
#include "qr_peer.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace veilscript::qr_test {

namespace {

// The path stays empty when no folder could be made, and the destructor then removes nothing.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        // mkdtemp writes the chosen name over the six X in place, so the pattern has to be a
        // writable string that ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / "veilscript-qr-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

bool HasProgram(const std::string& name) { return Run("command -v " + Quoted(name) + " >/dev/null 2>&1"); }

std::string ScratchPath(const std::string& name) {
    // Made on the first call and shared by the later ones; being static, it is destroyed at normal
    // program exit.
    static ScratchFolder folder;
    return folder.path + "/" + name;
}

std::vector<std::vector<bool>> ModulesWithQuietZone(const QrSymbol& symbol) {
    const int side = symbol.size + 2 * kQrQuietZone;
    // The grid starts all light, so the border needs no drawing; module 0,0 lands at row and
    // column kQrQuietZone.
    std::vector<std::vector<bool>> rows(side, std::vector<bool>(side, false));
    for (int y = 0; y < symbol.size; ++y) {
        for (int x = 0; x < symbol.size; ++x) rows[y + kQrQuietZone][x + kQrQuietZone] = symbol.Dark(x, y);
    }
    return rows;
}

void WritePgm(const std::string& path, const std::vector<std::vector<bool>>& dark, int scale) {
    const std::size_t height = dark.size() * scale;
    const std::size_t width = dark.empty() ? 0 : dark[0].size() * scale;
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << ' ' << height << "\n255\n";
    for (std::size_t y = 0; y < height; ++y) {
        // Integer division repeats a module: at scale 4, pixels 4 to 7 show module 1.
        for (std::size_t x = 0; x < width; ++x) out.put(dark[y / scale][x / scale] ? '\0' : '\xff');
    }
}

namespace {

// The value of the first attribute name="..." at or after from, and where it ends.
std::optional<std::string> Attribute(const std::string& text, const std::string& name, std::size_t& from) {
    // The leading space keeps a search for d from matching the end of id="...".
    const std::string key = " " + name + "=\"";
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + key.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string::npos) return std::nullopt;
    from = end + 1;
    return text.substr(start, end - start);
}

// Fills the unit squares of one path's rectangles; false for a path of another shape.
bool FillPath(const std::string& path, std::vector<std::vector<bool>>& dark) {
    std::size_t i = 0;
    long x = 0, y = 0, left = 0, top = 0, right = 0, bottom = 0;
    const auto number = [&](long& value) {
        std::size_t used = 0;
        try {
            // stol reports how many characters it read, and i moves on by that count; it takes a
            // sign, so h-4 works.
            value = std::stol(path.substr(i), &used);
        } catch (const std::exception&) {
            return false;
        }
        i += used;
        return true;
    };
    const auto fill = [&] {
        // The grid is square, so its row count bounds the columns too. A box without width or
        // height is refused.
        if (left < 0 || top < 0 || bottom > static_cast<long>(dark.size()) ||
            right > static_cast<long>(dark.size()) || left >= right || top >= bottom)
            return false;
        for (long row = top; row < bottom; ++row) {
            for (long column = left; column < right; ++column) dark[row][column] = true;
        }
        return true;
    };
    bool open = false;
    while (i < path.size()) {
        const char command = path[i++];
        long value = 0;
        if (command == 'M') {
            if (open || !number(x) || i >= path.size() || path[i++] != ',' || !number(y)) return false;
            left = right = x;
            top = bottom = y;
            open = true;
        } else if ((command == 'h' || command == 'v') && open && number(value)) {
            (command == 'h' ? x : y) += value;
            // The rectangle is the bounding box of the points visited: M2,3h4v1h-4z spans x 2 to 6
            // and y 3 to 4, which fills row 3, columns 2 to 5.
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        } else if (command == 'z' && open) {
            if (!fill()) return false;
            open = false;
        } else {
            return false;
        }
    }
    // A rectangle left without its z was never filled, so the path fails.
    return !open;
}

}  // namespace

SvgModules ModulesOfSvg(const std::string& svg) {
    SvgModules result;
    std::size_t at = svg.find("<svg ");
    if (at == std::string::npos) return result;
    // Each attribute is searched from the tag's start again, so their order does not matter.
    std::size_t from = at;
    const auto width = Attribute(svg, "width", from);
    from = at;
    const auto height = Attribute(svg, "height", from);
    from = at;
    const auto viewBox = Attribute(svg, "viewBox", from);
    if (!width || !height || !viewBox) return result;
    int x0 = -1, y0 = -1, w = 0, h = 0;
    if (std::sscanf(viewBox->c_str(), "%d %d %d %d", &x0, &y0, &w, &h) != 4 || x0 != 0 || y0 != 0 || w != h ||
        w <= 0)
        return result;
    result.side = w;
    result.widthPixels = std::atoi(width->c_str());
    result.heightPixels = std::atoi(height->c_str());
    result.whiteBackground =
        svg.find("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>") != std::string::npos;
    result.dark.assign(w, std::vector<bool>(w, false));
    for (std::size_t path = svg.find("<path ", at); path != std::string::npos;
         path = svg.find("<path ", path + 1)) {
        std::size_t within = path;
        const auto fill = Attribute(svg, "fill", within);
        within = path;
        const auto d = Attribute(svg, "d", within);
        // Returning early leaves parsed false, though sizes and some squares may already be filled
        // in.
        if (!fill || *fill != "#000000" || !d || !FillPath(*d, result.dark)) return result;
    }
    result.parsed = true;
    return result;
}

std::optional<std::string> ZbarRead(const std::string& imagePath) {
    const std::string command = "zbarimg --raw -q --nodbus " + Quoted(imagePath) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, so the exit code counts only after WIFEXITED confirms a normal
    // end.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

bool Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace veilscript::qr_test
