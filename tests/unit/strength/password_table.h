#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cipher/cipher_method.h"
#include "codec/text_codec.h"

namespace veilscript::strength_test {

// One row of tests/data/password_strength.txt.
struct PasswordRow {
    std::string password;  // UTF-8, as written
    std::string methodName;
    CipherMethod method;
    std::string duration;  // "at once", "about 3 hours", ...
    std::string what;
};

inline std::string Latin1Of(const std::string& utf8) {
    std::u16string wide;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte >= 0xC0 && at + 1 < utf8.size()) {
            wide.push_back(static_cast<char16_t>(((byte & 0x1F) << 6) | (utf8[++at] & 0x3F)));
        } else {
            wide.push_back(byte);
        }
    }
    return WideToAnsi(wide);
}

inline std::vector<PasswordRow> ReadPasswordTable() {
    static const std::map<std::string, CipherMethod> kMethods{{"aes128", CipherMethod::Aes128},
                                                              {"aes256", CipherMethod::Aes256},
                                                              {"blowfish128", CipherMethod::Blowfish128},
                                                              {"blowfish256", CipherMethod::Blowfish256},
                                                              {"blowfish384", CipherMethod::Blowfish384}};
    std::ifstream file(VEILSCRIPT_TEST_DATA_DIR "/password_strength.txt");
    std::vector<PasswordRow> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (fields.size() != 4) continue;
        rows.push_back({fields[0], fields[1], kMethods.at(fields[1]), fields[2], fields[3]});
    }
    return rows;
}

}  // namespace veilscript::strength_test
