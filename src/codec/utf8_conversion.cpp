#include "codec/utf8_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veilscript {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

bool IsPlainAscii(std::uint8_t byte) { return byte < 0x80 && byte != kLineFeed && byte != kCarriageReturn; }

// Copies the plain ASCII (no CR, no LF) that input starts with and returns how many bytes that
// was. Sixteen bytes at a time are stored whole, so out must have room for size bytes.
std::size_t CopyPlainAscii(const std::uint8_t* input, std::size_t size, char* out) {
    std::size_t copied = 0;
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8(kLineFeed);
    const __m128i carriageReturns = _mm_set1_epi8(kCarriageReturn);
    for (; copied + 16 <= size; copied += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + copied));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + copied), bytes);
        // The top bit of each byte that is not plain ASCII.
        const __m128i stops = _mm_or_si128(
            bytes, _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, carriageReturns)));
        if (const int mask = _mm_movemask_epi8(stops); mask != 0) {
            return copied + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; copied < size && IsPlainAscii(input[copied]); ++copied) {
        out[copied] = static_cast<char>(input[copied]);
    }
    return copied;
}

}  // namespace

void Utf8ToAnsiConverter::Fail(TextProblem problem, std::uint64_t offset) {
    problem_ = problem;
    problemOffset_ = offset;
    problemStart_ = pending_ > 0 || problem == TextProblem::NonAnsi ? characterStart_ : offset;
}

// Each character is written out as soon as it is read, so that the plain ASCII and the
// precomposed two-byte letters that most text is made of are copied without a step through the
// composer; a mark that follows changes the letter already written. Only the last character of
// a piece is taken back, for the next piece may start with its mark.
std::size_t Utf8ToAnsiConverter::Convert(const char* input, std::size_t size, char* output) {
    // An empty piece has no room even for the character held back.
    if (problem_ != TextProblem::None || size == 0) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input);
    char* out = output;
    // The character held back from the last piece, written again: from here on out[-1] is the
    // character before the next one, when there is one.
    composer_.Finish(out);
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t byte = bytes[i];
        const std::uint64_t offset = consumed_ + i;
        if (pending_ > 0) {
            if (byte < nextLow_ || byte > nextHigh_) {
                Fail(TextProblem::InvalidUtf8, offset);
                break;
            }
            codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
            ++i;
            if (--pending_ > 0) {
                continue;
            }
            if (codePoint_ <= 0xFF) {
                *out++ = static_cast<char>(codePoint_);
            } else if (!Latin1Composer::AddBeyondLatin1After(out > output ? out - 1 : nullptr, codePoint_,
                                                             out)) {
                problemCharacter_ = codePoint_;
                Fail(TextProblem::NonAnsi, characterStart_);
                break;
            }
            lastWasCarriageReturn_ = false;
            continue;
        }
        if (IsPlainAscii(byte)) {
            const std::size_t copied = CopyPlainAscii(bytes + i, size - i, out);
            i += copied;
            out += copied;
            lastWasCarriageReturn_ = false;
            continue;
        }
        if (byte == kLineFeed) {
            if (expandBareLineFeeds_ && !lastWasCarriageReturn_) {
                *out++ = kCarriageReturn;
                if (i + 1 == size) {
                    // The last character of the piece goes straight back to the composer:
                    // written and taken back, it would need a byte beyond the two out for each in
                    // that the room has, after the character from the last piece.
                    composer_.Hold(kLineFeed);
                    lastWasCarriageReturn_ = false;
                    consumed_ += size;
                    return static_cast<std::size_t>(out - output);
                }
            }
            *out++ = kLineFeed;
            lastWasCarriageReturn_ = false;
            ++i;
            continue;
        }
        if (byte == kCarriageReturn) {
            *out++ = kCarriageReturn;
            lastWasCarriageReturn_ = true;
            ++i;
            continue;
        }
        // A letter of Latin-1 beyond ASCII, whole in this piece.
        if ((byte == 0xC2 || byte == 0xC3) && i + 1 < size && (bytes[i + 1] & 0xC0) == 0x80) {
            *out++ = static_cast<char>(((byte & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            lastWasCarriageReturn_ = false;
            i += 2;
            continue;
        }
        nextLow_ = 0x80;
        nextHigh_ = 0xBF;
        characterStart_ = offset;
        if (byte >= 0xC2 && byte <= 0xDF) {
            pending_ = 1;
            codePoint_ = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            pending_ = 2;
            codePoint_ = byte & 0x0F;
            if (byte == 0xE0) {
                nextLow_ = 0xA0;
            } else if (byte == 0xED) {
                nextHigh_ = 0x9F;
            }
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            pending_ = 3;
            codePoint_ = byte & 0x07;
            if (byte == 0xF0) {
                nextLow_ = 0x90;
            } else if (byte == 0xF4) {
                nextHigh_ = 0x8F;
            }
        } else {
            Fail(TextProblem::InvalidUtf8, offset);
            break;
        }
        ++i;
    }
    if (out > output) {
        composer_.Hold(*--out);
    }
    consumed_ += size;
    return static_cast<std::size_t>(out - output);
}

std::size_t Utf8ToAnsiConverter::Finish(char* output) {
    if (problem_ == TextProblem::None && pending_ > 0) {
        Fail(TextProblem::InvalidUtf8, consumed_);
    }
    if (problem_ != TextProblem::None) {
        composer_.Forget();
        return 0;
    }
    char* out = output;
    composer_.Finish(out);
    return static_cast<std::size_t>(out - output);
}

std::size_t AnsiToUtf8Converter::Convert(const char* input, std::size_t size, char* output) {
    char* out = output;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = input[i];
        if (heldCarriageReturn_) {
            heldCarriageReturn_ = false;
            if (c != kLineFeed) {
                *out++ = kCarriageReturn;
            }
        }
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80) {
            *out++ = static_cast<char>(0xC0 | (byte >> 6));
            *out++ = static_cast<char>(0x80 | (byte & 0x3F));
        } else if (c == kCarriageReturn && collapse_) {
            heldCarriageReturn_ = true;
        } else {
            *out++ = c;
        }
    }
    return static_cast<std::size_t>(out - output);
}

std::size_t AnsiToUtf8Converter::Finish(char* output) {
    if (!heldCarriageReturn_) {
        return 0;
    }
    heldCarriageReturn_ = false;
    *output = kCarriageReturn;
    return 1;
}

std::size_t Utf8SequenceLength(char lead) {
    const auto byte = static_cast<std::uint8_t>(lead);
    if (byte >= 0xC2 && byte <= 0xDF) {
        return 2;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return 3;
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return 4;
    }
    return 1;
}

std::optional<char32_t> FirstUtf8Character(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    const std::size_t length = Utf8SequenceLength(bytes[0]);
    if (length > bytes.size() || (length == 1 && static_cast<std::uint8_t>(bytes[0]) >= 0x80)) {
        return std::nullopt;
    }
    // Named as typed, so not through the converter, which composes (U+212B would come back as Å).
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (length == 1) {
        return lead;
    }
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead == 0xE0) {
        low = 0xA0;
    } else if (lead == 0xED) {
        high = 0x9F;
    } else if (lead == 0xF0) {
        low = 0x90;
    } else if (lead == 0xF4) {
        high = 0x8F;
    }
    char32_t character = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto tail = static_cast<std::uint8_t>(bytes[i]);
        if (tail < (i == 1 ? low : 0x80) || tail > (i == 1 ? high : 0xBF)) {
            return std::nullopt;
        }
        character = (character << 6) | (tail & 0x3F);
    }
    return character;
}

AnsiText Utf8ToAnsi(std::string_view utf8, bool expandBareLineFeeds) {
    Utf8ToAnsiConverter converter(expandBareLineFeeds);
    AnsiText result;
    result.bytes.resize(2 * utf8.size() + 1);
    std::size_t length = converter.Convert(utf8.data(), utf8.size(), result.bytes.data());
    length += converter.Finish(result.bytes.data() + length);
    result.bytes.resize(length);
    result.problem = converter.Problem();
    result.problemOffset = converter.ProblemOffset();
    result.problemCharacter = converter.ProblemCharacter();
    if (result.problem != TextProblem::None) {
        result.bytes.clear();
    }
    return result;
}

std::string AnsiToUtf8(std::string_view ansi, bool collapseCarriageReturnLineFeeds) {
    AnsiToUtf8Converter converter(collapseCarriageReturnLineFeeds);
    std::string result(2 * ansi.size() + 1, '\0');
    std::size_t length = converter.Convert(ansi.data(), ansi.size(), result.data());
    length += converter.Finish(result.data() + length);
    result.resize(length);
    return result;
}

}  // namespace veilscript
