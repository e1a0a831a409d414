#include "codec/symbol_stream.h"

#include "codec/utf8_conversion.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace veilscript {

namespace {

#if defined(__x86_64__)
// Sixteen bytes at a time: each half byte picks its symbol from a 16-byte table with one shuffle,
// and the high and low symbols are interleaved. Returns how many input bytes it handled.
__attribute__((target("ssse3"))) std::size_t EncodeVector(const char* input, std::size_t size, char* output,
                                                          const std::array<char, 16>& symbols) {
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols.data()));
    const __m128i lowHalf = _mm_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
        const __m128i high = _mm_shuffle_epi8(table, _mm_and_si128(_mm_srli_epi16(bytes, 4), lowHalf));
        const __m128i low = _mm_shuffle_epi8(table, _mm_and_si128(bytes, lowHalf));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 2 * i + 16), _mm_unpackhi_epi8(high, low));
    }
    return i;
}

bool HasVectorShuffle() { return __builtin_cpu_supports("ssse3") != 0; }
#else
std::size_t EncodeVector(const char*, std::size_t, char*, const std::array<char, 16>&) { return 0; }
bool HasVectorShuffle() { return false; }
#endif

// The first bytes of the UTF-8 forms of the codec's whitespace beyond ASCII, all of which lie
// below U+10000; found once, as the search goes through every such character.
std::array<bool, 256> WhitespaceLeads() {
    std::array<bool, 256> leads{};
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (IsCodeWhitespace(c)) {
            leads[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
        }
    }
    return leads;
}

}  // namespace

SymbolEncoder::SymbolEncoder(Alphabet alphabet) {
    for (int value = 0; value < 256; ++value) {
        const std::string symbols = EncodeToSymbols(std::string(1, static_cast<char>(value)), alphabet);
        pairs_[value] = {symbols.at(0), symbols.at(1)};
    }
    for (int value = 0; value < 16; ++value) {
        symbols_[value] = pairs_[value][1];
    }
    bool nibbleShaped = true;
    for (int value = 0; value < 256; ++value) {
        nibbleShaped &= pairs_[value][0] == symbols_[value >> 4] && pairs_[value][1] == symbols_[value & 15];
    }
    vectorPath_ = nibbleShaped && HasVectorShuffle();
}

void SymbolEncoder::Encode(const char* input, std::size_t size, char* output) const {
    std::size_t done = 0;
    if (vectorPath_) {
        done = EncodeVector(input, size, output, symbols_);
    }
    for (std::size_t i = done; i < size; ++i) {
        const auto& pair = pairs_[static_cast<std::uint8_t>(input[i])];
        output[2 * i] = pair[0];
        output[2 * i + 1] = pair[1];
    }
}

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
    // Whitespace beyond ASCII, as mail and messengers put into a pasted code, arrives as UTF-8;
    // a character that starts like one of those the codec skips is read whole to tell.
    static const std::array<bool, 256> leads = WhitespaceLeads();
    for (int lead = 0xC0; lead < 0x100; ++lead) {
        if (leads[lead]) {
            values_[lead] = kWhitespaceLead;
        }
    }
}

std::size_t SymbolDecoder::TakeSequence(const char* input, std::size_t size, std::size_t from) {
    std::size_t i = from;
    bool broken = false;
    while (sequenceHave_ < sequenceNeed_ && i < size && !broken) {
        const char byte = input[i++];
        sequence_[sequenceHave_++] = byte;
        broken = (static_cast<std::uint8_t>(byte) & 0xC0) != 0x80;
    }
    if (!broken && sequenceHave_ < sequenceNeed_) {
        return i;
    }
    char32_t character = static_cast<std::uint8_t>(sequence_[0]) & (sequenceNeed_ == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < sequenceHave_; ++k) {
        character = (character << 6) | (static_cast<std::uint8_t>(sequence_[k]) & 0x3F);
    }
    if (broken || !IsCodeWhitespace(character)) {
        // Named from its own bytes and what follows them in this piece, as many as a character has.
        char bytes[4] = {};
        std::size_t count = 0;
        for (std::size_t k = 0; k < sequenceHave_; ++k) {
            bytes[count++] = sequence_[k];
        }
        for (std::size_t k = i; k < size && count < 4; ++k) {
            bytes[count++] = input[k];
        }
        FoundIllegalAt(sequenceStart_, bytes, count);
    }
    sequenceNeed_ = 0;
    sequenceHave_ = 0;
    return i;
}

void SymbolDecoder::FoundIllegalAt(std::uint64_t offset, const char* bytes, std::size_t available) {
    foundIllegal_ = true;
    illegalOffset_ = offset;
    illegalByteCount_ = 0;
    for (std::size_t i = 0; i < available && illegalByteCount_ < illegalBytes_.size(); ++i) {
        illegalBytes_[illegalByteCount_++] = bytes[i];
    }
}

std::size_t SymbolDecoder::Decode(const char* input, std::size_t size, char* output) {
    if (foundIllegal_ || size == 0) {
        return 0;
    }
    char* out = output;
    std::size_t i = 0;
    if (sequenceNeed_ > 0) {
        i = TakeSequence(input, size, 0);
        i = foundIllegal_ ? size : i;
    }
    while (i < size) {
        const std::uint8_t value = values_[static_cast<std::uint8_t>(input[i])];
        if (value < 16) {
            if (highNibble_ == kNoHighNibble) {
                highNibble_ = value;
            } else {
                *out++ = static_cast<char>((highNibble_ << 4) | value);
                highNibble_ = kNoHighNibble;
            }
            ++i;
        } else if (value == kSkip) {
            ++i;
        } else if (value == kWhitespaceLead) {
            sequence_[0] = input[i];
            sequenceHave_ = 1;
            sequenceNeed_ = Utf8SequenceLength(input[i]);
            sequenceStart_ = consumed_ + i;
            i = TakeSequence(input, size, i + 1);
            if (foundIllegal_) {
                break;
            }
        } else {
            FoundIllegalAt(consumed_ + i, input + i, size - i);
            break;
        }
    }
    consumed_ += size;
    bytesMade_ += static_cast<std::uint64_t>(out - output);
    return static_cast<std::size_t>(out - output);
}

std::size_t SymbolDecoder::Finish(char* output) {
    if (sequenceNeed_ > 0 && !foundIllegal_) {
        // Cut short by the end of the input.
        FoundIllegalAt(sequenceStart_, sequence_.data(), sequenceHave_);
        sequenceNeed_ = 0;
    }
    if (foundIllegal_ || highNibble_ == kNoHighNibble) {
        return 0;
    }
    *output = static_cast<char>(highNibble_);
    highNibble_ = kNoHighNibble;
    leftOddSymbol_ = true;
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
    result.oddSymbol = decoder.LeftOddSymbol();
    if (result.illegal) {
        result.bytes.clear();
    }
    return result;
}

}  // namespace veilscript
