#include "cli/symbol_stream.h"

namespace veilscript::cli {

SymbolEncoder::SymbolEncoder(Alphabet alphabet) {
    for (int value = 0; value < 256; ++value) {
        const std::string symbols = EncodeToSymbols(std::string(1, static_cast<char>(value)), alphabet);
        pairs_[value] = {symbols.at(0), symbols.at(1)};
    }
}

void SymbolEncoder::Encode(const char* input, std::size_t size, char* output) const {
    for (std::size_t i = 0; i < size; ++i) {
        const auto& pair = pairs_[static_cast<std::uint8_t>(input[i])];
        output[2 * i] = pair[0];
        output[2 * i + 1] = pair[1];
    }
}

bool IsCodeWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

SymbolDecoder::SymbolDecoder(Alphabet alphabet) {
    values_.fill(kIllegal);
    // Only ASCII can be a symbol; a byte of 0x80 or above belongs to a character of two or more
    // UTF-8 bytes, none of which the alphabets hold. Which ASCII characters are legal, and what
    // they stand for, is asked of the codec itself.
    for (int c = 0; c < 0x80; ++c) {
        const char character = static_cast<char>(c);
        if (IsCodeWhitespace(character)) {
            values_[c] = kSkip;
            continue;
        }
        const std::u16string wide(1, static_cast<char16_t>(c));
        if (FindIllegalChars(wide, alphabet).empty()) {
            const std::string decoded = DecodeFromSymbols(std::string(1, character), alphabet);
            values_[c] = static_cast<std::uint8_t>(decoded.at(0));
        }
    }
}

std::size_t SymbolDecoder::Decode(const char* input, std::size_t size, char* output) {
    if (foundIllegal_) {
        return 0;
    }
    char* out = output;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t value = values_[static_cast<std::uint8_t>(input[i])];
        if (value < 16) {
            if (highNibble_ == kNoHighNibble) {
                highNibble_ = value;
            } else {
                *out++ = static_cast<char>((highNibble_ << 4) | value);
                highNibble_ = kNoHighNibble;
            }
        } else if (value == kIllegal) {
            foundIllegal_ = true;
            illegalOffset_ = consumed_ + i;
            break;
        }
    }
    consumed_ += size;
    return static_cast<std::size_t>(out - output);
}

std::size_t SymbolDecoder::Finish(char* output) {
    if (foundIllegal_ || highNibble_ == kNoHighNibble) {
        return 0;
    }
    *output = static_cast<char>(highNibble_);
    highNibble_ = kNoHighNibble;
    return 1;
}

DecodedCode DecodeCodeText(std::string_view code, Alphabet alphabet) {
    SymbolDecoder decoder(alphabet);
    DecodedCode result;
    result.bytes.resize(code.size() / 2 + 1);
    std::size_t length = decoder.Decode(code.data(), code.size(), result.bytes.data());
    length += decoder.Finish(result.bytes.data() + length);
    result.bytes.resize(length);
    result.illegal = decoder.FoundIllegal();
    if (result.illegal) {
        result.bytes.clear();
    }
    return result;
}

}  // namespace veilscript::cli
