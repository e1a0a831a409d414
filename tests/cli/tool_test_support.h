// What the tests of the built tool share: the window's functions as the oracle, inputs, and a
// scratch folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "keys/key_derivation.h"
#include "tool_process.h"

namespace veilscript::cli::tooltest {

namespace fs = std::filesystem;

// An inline const variable has external linkage, so test sources that include this header share
// one object instead of each building a private string.
inline const std::string kNonAnsi = "This program is only compatible with ANSI chars.";
inline const std::string kIllegal = "The text contains illegal characters for this encoding.";
inline const std::string kNotWhole =
    "The password, method or code is wrong: the code does not decrypt to a whole message.";
inline const std::string kNonAnsiSwedish = "Programmet är endast kompatibelt med ANSI-tecken.";
inline const std::string kOdd = "The code is incomplete: it has an odd number of symbols.";
inline const std::string kEmptyPassword = "The password is empty.";
inline const std::string kBlowfishWarning =
    "Warning: Blowfish codes can be read without the password. Choose AES to protect the text.";

// Pairs the enum value with a readable name, which test output shows in its place.
struct AlphabetCase {
    std::string name;
    veilscript::Alphabet alphabet;
};

// GoogleTest finds PrintTo through the argument's namespace, so it must stay beside AlphabetCase.
// Without it a failure message would show the struct as raw bytes.
inline void PrintTo(const AlphabetCase& c, std::ostream* os) { *os << c.name; }
// The array length is deduced from the initializers, so a new case needs no count changed.
inline const std::array kAlphabets{AlphabetCase{"hex", veilscript::kAlphabetHex},
                                   AlphabetCase{"letters", veilscript::kAlphabetLetters},
                                   AlphabetCase{"symbols", veilscript::kAlphabetSymbols}};

// keyLength counts bytes, not bits: "aes128" carries 16 and "blowfish384" carries 48. The aes flag
// picks which family of transforms the Core functions call.
struct MethodCase {
    std::string name;
    int keyLength;
    bool aes;
};

inline void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }
inline const std::array kMethods{MethodCase{"aes128", 16, true}, MethodCase{"aes256", 32, true},
                                 MethodCase{"blowfish128", 16, false}, MethodCase{"blowfish256", 32, false},
                                 MethodCase{"blowfish384", 48, false}};

// The returned reference points into kMethods and stays valid for the whole run. A name that is
// not in the table throws, so a misspelt method cannot turn into another one.
inline const MethodCase& Method(const std::string& name) {
    for (const auto& method : kMethods) {
        if (method.name == name) {
            return method;
        }
    }
    throw std::invalid_argument(name);
}

// The window's key step, cached: a derivation takes a noticeable fraction of a second.
inline std::vector<std::uint8_t> CoreKey(int keyLength, const std::string& password) {
    // Both parts of the pair are needed, because one password is derived separately for each key
    // length. The map has no lock, so calls must not overlap between threads.
    static std::map<std::pair<int, std::string>, std::vector<std::uint8_t>> cache;
    // operator[] inserts an empty vector for a new pair, and emptiness then means "not derived
    // yet". A finished key holds 16, 32 or 48 bytes, so it is never mistaken for a missing one.
    auto& key = cache[{keyLength, password}];
    if (key.empty()) {
        // The buffer must have its full size before a span is laid over it, since the derivation
        // writes straight into it.
        key.resize(keyLength);
        if (keyLength == 16) {
            veilscript::DeriveKey128(password, std::span<std::uint8_t, 16>(key.data(), 16));
        } else if (keyLength == 32) {
            veilscript::DeriveKey256(password, std::span<std::uint8_t, 32>(key.data(), 32));
        } else {
            // Lengths other than 16 and 32 end up here and the span is fixed at 48 bytes, so
            // callers may pass only 16, 32 or 48.
            veilscript::DeriveKey384(password, std::span<std::uint8_t, 48>(key.data(), 48));
        }
    }
    // The caller gets a copy, so changing it leaves the cached key as it was.
    return key;
}

// The window's transforms on 8-bit text.
inline std::string CoreEncrypt(const MethodCase& method, const std::string& password, const std::string& text,
                               veilscript::Alphabet alphabet) {
    const auto key = CoreKey(method.keyLength, password);
    // The last argument selects the direction: 1 encrypts here, 0 decrypts in CoreDecrypt.
    const std::string cipher = method.aes
                                   ? veilscript::AesCbcString(text, key.data(), method.keyLength, 1)
                                   : veilscript::BlowfishCbcString(text, key.data(), method.keyLength, 1);
    return veilscript::EncodeToSymbols(cipher, alphabet);
}

// Reverses CoreEncrypt step by step: symbols back to bytes first, then the cipher with the same
// key.
inline std::string CoreDecrypt(const MethodCase& method, const std::string& password, const std::string& code,
                               veilscript::Alphabet alphabet) {
    const auto key = CoreKey(method.keyLength, password);
    const std::string cipher = veilscript::DecodeFromSymbols(code, alphabet);
    return method.aes ? veilscript::AesCbcString(cipher, key.data(), method.keyLength, 0)
                      : veilscript::BlowfishCbcString(cipher, key.data(), method.keyLength, 0);
}

// What decryption makes of a code, whole message or not, as the envelope itself judges.
inline veilscript::EnvelopeStatus CoreDecryptStatus(const MethodCase& method, const std::string& password,
                                                    const std::string& code, veilscript::Alphabet alphabet) {
    const auto key = CoreKey(method.keyLength, password);
    std::istringstream in(veilscript::DecodeFromSymbols(code, alphabet));
    // The stream form is called for the status it returns; the decrypted text lands here and is
    // dropped.
    std::ostringstream out;
    return method.aes ? veilscript::AesCbcStream({}, in, out, key.data(), method.keyLength, 0)
                      : veilscript::BlowfishCbcStream({}, in, out, key.data(), method.keyLength, 0);
}

// The expectation is not fatal, so the function still returns after a failure. For an empty code,
// size() - 1 wraps to the largest value and substr gives an empty string; for a code without LF,
// the last symbol is cut off.
inline std::string WithoutFinalLineFeed(const std::string& code) {
    EXPECT_TRUE(code.ends_with('\n')) << "a code ends with one LF";
    return code.substr(0, code.size() - 1);
}

// The C++ standard fixes the output of mt19937, so one seed gives the same bytes on each platform.
// Zero bytes can occur, so use size() and not a C string length.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

inline std::string AllByteValues() {
    std::string bytes;
    // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
    // not end.
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Owns one temporary folder for its lifetime. Copying is deleted because two owners would both
// remove the same tree.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "veilscript-cli-test.XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() { fs::remove_all(path_); }

    std::string Write(const std::string& name, const std::string& content) const {
        const fs::path file = path_ / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Binary mode keeps line feeds as they are.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    // A file that cannot be opened reads as an empty string; use Entries to tell a missing file
    // from an empty one.
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order, so sorting makes the list comparable with a
        // fixed expectation. Names inside subfolders are not listed.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

inline ToolResult RunPlain(std::vector<std::string> arguments, const std::string& input = {}) {
    return RunTool(ToolRun{std::move(arguments), input, {}, std::nullopt});
}

// A password handed over on descriptor 5, so no file is needed.
inline ToolResult RunWithPassword(std::vector<std::string> arguments, const std::string& password,
                                  const std::string& input) {
    // The number given here must equal the first member of the pair below, or the tool would read
    // a descriptor that carries no password.
    arguments.insert(arguments.end(), {"--password-fd", "5"});
    return RunTool(ToolRun{std::move(arguments), input, {}, std::pair{5, password}});
}

}  // namespace veilscript::cli::tooltest
