#include "qr_peer.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace veilscript::qr_test {

namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veilscript-qr-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

bool HasProgram(const std::string& name) { return Run("command -v " + Quoted(name) + " >/dev/null 2>&1"); }

std::string ScratchPath(const std::string& name) {
    static ScratchFolder folder;
    return folder.path + "/" + name;
}

std::vector<std::vector<bool>> ModulesWithQuietZone(const QrSymbol& symbol) {
    const int side = symbol.size + 2 * kQrQuietZone;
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
        for (std::size_t x = 0; x < width; ++x) out.put(dark[y / scale][x / scale] ? '\0' : '\xff');
    }
}

std::optional<std::string> ZbarRead(const std::string& imagePath) {
    const std::string command = "zbarimg --raw -q --nodbus " + Quoted(imagePath) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

bool Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace veilscript::qr_test
