/*
 * Turns bytes into two symbols each and code text back into bytes, with lookup tables that the
 * constructors fill by asking the codec about each value. The encoder keeps no state between
 * calls, so pieces can be encoded independently. The decoder carries a half-finished byte, a split
 * whitespace character and the running input offset from one Decode to the next, so pieces must
 * arrive in order and Finish comes last. The first illegal character is remembered and ends
 * decoding for good.
 */
#include "cli/symbol_stream.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace veilscript::cli {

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
        // There is no shift for single bytes, so the 16-bit shift drags bits of the neighbouring
        // byte in; the mask removes them. It also keeps every index below 16, as the shuffle
        // yields zero for an index with its top bit set.
        const __m128i high = _mm_shuffle_epi8(table, _mm_and_si128(_mm_srli_epi16(bytes, 4), lowHalf));
        const __m128i low = _mm_shuffle_epi8(table, _mm_and_si128(bytes, lowHalf));
        // Interleaving restores the order high, low for each byte: the first eight input bytes
        // fill the first 16 symbols, the last eight the next 16.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 2 * i + 16), _mm_unpackhi_epi8(high, low));
    }
    // A multiple of 16: for 40 bytes it is 32, and the caller encodes the other 8.
    return i;
}

// EncodeVector is compiled for SSSE3 whatever the rest of the build targets, so it may run only
// where this returns true.
bool HasVectorShuffle() { return __builtin_cpu_supports("ssse3") != 0; }
#else
std::size_t EncodeVector(const char*, std::size_t, char*, const std::array<char, 16>&) { return 0; }
bool HasVectorShuffle() { return false; }
#endif

}  // namespace

SymbolEncoder::SymbolEncoder(Alphabet alphabet) {
    for (int value = 0; value < 256; ++value) {
        const std::string symbols = EncodeToSymbols(std::string(1, static_cast<char>(value)), alphabet);
        pairs_[value] = {symbols.at(0), symbols.at(1)};
    }
    for (int value = 0; value < 16; ++value) {
        // Values below 16 have a zero high half, so their second symbol is that of the value
        // itself.
        symbols_[value] = pairs_[value][1];
    }
    bool nibbleShaped = true;
    for (int value = 0; value < 256; ++value) {
        // Checks all 256 pairs against the 16 symbols: 0x3A must give symbols_[3], then
        // symbols_[10]. One deviation leaves the encoder on the pair table, which is right for any
        // two-symbol alphabet.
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
            // A lone symbol decodes to a byte of its own value, which is the half byte that Decode
            // needs.
            const std::string decoded = DecodeFromSymbols(std::string(1, character), alphabet);
            values_[c] = static_cast<std::uint8_t>(decoded.at(0));
        }
    }
    // Whitespace beyond ASCII, as mail puts into a pasted code, arrives as UTF-8. The two-byte
    // forms (U+0080 ... U+07FF) that the codec skips are skipped here too.
    for (char32_t c = 0x80; c < 0x800; ++c) {
        if (IsCodeWhitespace(c)) {
            const auto lead = static_cast<std::uint8_t>(0xC0 | (c >> 6));
            // One bit per tail: U+00A0 is C2 A0 in UTF-8, so it sets bit 0x20 of entry 2.
            whitespaceTails_[lead - 0xC0] |= std::uint64_t{1} << (c & 0x3F);
            values_[lead] = kWhitespaceLead;
        }
    }
}

bool SymbolDecoder::IsWhitespaceTail(std::uint8_t lead, std::uint8_t tail) const {
    return (tail & 0xC0) == 0x80 && ((whitespaceTails_[lead - 0xC0] >> (tail & 0x3F)) & 1) != 0;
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
    if (leadPending_) {
        leadPending_ = false;
        if (!IsWhitespaceTail(pendingLead_, static_cast<std::uint8_t>(input[0]))) {
            const char bytes[4] = {static_cast<char>(pendingLead_), input[0], size > 1 ? input[1] : '\0',
                                   size > 2 ? input[2] : '\0'};
            // The lead was the last byte of the previous piece, hence offset consumed_ - 1. With
            // one new byte there are two to report, and with three or more the array's four.
            FoundIllegalAt(consumed_ - 1, bytes, size < 3 ? size + 1 : 4);
            consumed_ += size;
            return 0;
        }
        i = 1;
    }
    for (; i < size; ++i) {
        const std::uint8_t value = values_[static_cast<std::uint8_t>(input[i])];
        if (value < 16) {
            // The half byte may stem from an earlier piece, and whitespace between the two symbols
            // leaves it untouched.
            if (highNibble_ == kNoHighNibble) {
                highNibble_ = value;
            } else {
                *out++ = static_cast<char>((highNibble_ << 4) | value);
                highNibble_ = kNoHighNibble;
            }
        } else if (value == kWhitespaceLead) {
            const auto lead = static_cast<std::uint8_t>(input[i]);
            if (i + 1 == size) {
                leadPending_ = true;
                pendingLead_ = lead;
            } else if (IsWhitespaceTail(lead, static_cast<std::uint8_t>(input[i + 1]))) {
                ++i;
            } else {
                FoundIllegalAt(consumed_ + i, input + i, size - i);
                break;
            }
        } else if (value == kIllegal) {
            FoundIllegalAt(consumed_ + i, input + i, size - i);
            break;
        }
    }
    consumed_ += size;
    return static_cast<std::size_t>(out - output);
}

std::size_t SymbolDecoder::Finish(char* output) {
    if (leadPending_ && !foundIllegal_) {
        leadPending_ = false;
        const char lead = static_cast<char>(pendingLead_);
        // No tail can follow any more, so the lead is reported alone.
        FoundIllegalAt(consumed_ - 1, &lead, 1);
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
    // Three symbols give one byte from Decode and one from Finish, which is just 3 / 2 + 1.
    result.bytes.resize(code.size() / 2 + 1);
    std::size_t length = decoder.Decode(code.data(), code.size(), result.bytes.data());
    length += decoder.Finish(result.bytes.data() + length);
    result.bytes.resize(length);
    result.illegal = decoder.FoundIllegal();
    result.oddSymbol = decoder.LeftOddSymbol();
    if (result.illegal) {
        // Bytes decoded before the illegal character are dropped, so a caller never gets a partial
        // result.
        result.bytes.clear();
    }
    return result;
}

}  // namespace veilscript::cli
