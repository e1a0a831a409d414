// Arbitrary bytes as the content of a settings file.
//
// - Reading never crashes and gives what the parser makes of the value the INI layer finds.
// - The parser agrees with a second, independent reading of the number rules, fed the raw bytes.
// - A write either takes effect, its value coming back, or leaves the file byte for byte as it was;
//   either way a neighbouring key keeps the value it had.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace {

using veilscript::ParseSettingInteger;
using veilscript::ReadSettingInteger;
using veilscript::WriteSettingInteger;

constexpr std::int32_t kDefault = 1;

void Fail(const char* what) {
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    std::abort();
}

const std::string& ScratchPath() {
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "veilscript-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            Fail("no scratch folder");
        }
        return folder + "/fuzz.INI";
    }();
    return path;
}

void StoreFile(const std::string& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
        std::fclose(file) != 0) {
        Fail("cannot store the scratch file");
    }
}

std::string LoadFile(const std::string& path) {
    std::string content;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Fail("cannot load the scratch file");
    }
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        content.append(buffer, count);
    }
    std::fclose(file);
    return content;
}

// The value as the INI layer sees it, found in memory rather than through the file.
std::string ValueInMemory(const std::string& content, const char* section, const char* key) {
    CSimpleIniA ini;
    ini.SetMultiKey(true);
    if (ini.LoadData(content) < 0) {
        return {};
    }
    return ini.GetValue(section, key, "");
}

std::optional<std::uint64_t> Digits(std::string_view text, int base) {
    std::uint64_t value = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    // Leading zeros do not count towards the limit of what fits.
    const std::size_t firstSignificant = std::min(text.find_first_not_of('0'), text.size() - 1);
    const std::string_view significant = text.substr(firstSignificant);
    const auto [end, error] =
        std::from_chars(significant.data(), significant.data() + significant.size(), value, base);
    const bool allDigits = text.find_first_not_of(base == 16 ? "0123456789abcdefABCDEF" : "0123456789") ==
                           std::string_view::npos;
    if (!allDigits || error != std::errc{} || end != significant.data() + significant.size()) {
        return std::nullopt;
    }
    return value;
}

// The number rules once more, written another way: 64-bit arithmetic and the standard library's
// digit conversion.
std::int32_t ReferenceParse(std::string_view text, std::int32_t defaultValue) {
    std::string work(text);
    if (work.size() >= 3 && work[0] == '0' && (work[1] == 'x' || work[1] == 'X')) {
        work = "$" + work.substr(2);
    }
    std::size_t at = 0;
    while (at < work.size() && work[at] == ' ') {
        ++at;
    }
    std::int64_t sign = 1;
    if (at < work.size() && (work[at] == '+' || work[at] == '-')) {
        sign = work[at] == '-' ? -1 : 1;
        ++at;
    }
    const bool hex = at < work.size() && (work[at] == '$' || work[at] == 'x' || work[at] == 'X');
    const std::optional<std::uint64_t> magnitude =
        Digits(std::string_view(work).substr(at + (hex ? 1 : 0)), hex ? 16 : 10);
    if (!magnitude) {
        return defaultValue;
    }
    if (hex) {
        if (*magnitude > 0xFFFFFFFFu) {
            return defaultValue;
        }
        const std::int64_t asSigned = *magnitude > 0x7FFFFFFFu
                                          ? static_cast<std::int64_t>(*magnitude) - 0x100000000
                                          : static_cast<std::int64_t>(*magnitude);
        std::int64_t result = sign * asSigned;
        if (result > 0x7FFFFFFF) {
            result -= 0x100000000;  // only -(-2^31) wraps back onto itself
        }
        return static_cast<std::int32_t>(result);
    }
    const std::int64_t result =
        sign * static_cast<std::int64_t>(std::min<std::uint64_t>(*magnitude, 1ull << 40));
    if (result < INT32_MIN || result > INT32_MAX) {
        return defaultValue;
    }
    return static_cast<std::int32_t>(result);
}

std::int32_t ValueToWrite(const std::uint8_t* data, std::size_t size) {
    std::uint32_t value = 0x9E3779B9u;
    for (std::size_t i = 0; i < size; ++i) {
        value = value * 31u + data[i];
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string& path = ScratchPath();
    StoreFile(path, content);

    const std::int32_t read = ReadSettingInteger("Main", "Encoding", kDefault, path);
    if (read != ParseSettingInteger(ValueInMemory(content, "Main", "Encoding"), kDefault)) {
        Fail("the file reads differently from its value");
    }
    if (ParseSettingInteger(content, kDefault) != ReferenceParse(content, kDefault)) {
        Fail("the parser and the reference disagree");
    }

    const std::int32_t neighbour = ReadSettingInteger("Main", "Encryption", kDefault, path);
    const std::int32_t value = ValueToWrite(data, size);
    WriteSettingInteger("Main", "Encoding", value, path);
    // Some texts cannot take the value (a zero byte in the file, or keys that the INI layer writes
    // back in a form it then reads another way); there the write is dropped and the file stays.
    if (ReadSettingInteger("Main", "Encoding", kDefault, path) != value && LoadFile(path) != content) {
        Fail("a write neither took effect nor left the file as it was");
    }
    if (ReadSettingInteger("Main", "Encryption", kDefault, path) != neighbour) {
        Fail("the neighbouring key changed");
    }
    return 0;
}
