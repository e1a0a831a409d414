#include "codec/utf8_conversion.h"

namespace veilscript {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

}  // namespace

void Utf8ToAnsiConverter::Fail(TextProblem problem, std::uint64_t offset) {
    problem_ = problem;
    problemOffset_ = offset;
    problemStart_ = pending_ > 0 || problem == TextProblem::NonAnsi ? characterStart_ : offset;
}

std::size_t Utf8ToAnsiConverter::Convert(const char* input, std::size_t size, char* output) {
    if (problem_ != TextProblem::None) {
        return 0;
    }
    char* out = output;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<std::uint8_t>(input[i]);
        const std::uint64_t offset = consumed_ + i;
        if (pending_ > 0) {
            if (byte < nextLow_ || byte > nextHigh_) {
                Fail(TextProblem::InvalidUtf8, offset);
                break;
            }
            codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
            if (--pending_ > 0) {
                continue;
            }
            if (!composer_.Add(codePoint_, out)) {
                problemCharacter_ = codePoint_;
                Fail(TextProblem::NonAnsi, characterStart_);
                break;
            }
            lastWasCarriageReturn_ = false;
            continue;
        }
        if (byte < 0x80 && byte != kLineFeed && byte != kCarriageReturn) {
            // Most text is runs of plain ASCII; they go to the composer whole.
            std::size_t end = i + 1;
            while (end < size && static_cast<std::uint8_t>(input[end]) < 0x80 && input[end] != kLineFeed &&
                   input[end] != kCarriageReturn) {
                ++end;
            }
            composer_.AddLatin1Run(input + i, end - i, out);
            lastWasCarriageReturn_ = false;
            i = end - 1;
            continue;
        }
        if (byte < 0x80) {
            if (byte == kLineFeed && expandBareLineFeeds_ && !lastWasCarriageReturn_) {
                composer_.Add(U'\r', out);
            }
            composer_.Add(byte, out);
            lastWasCarriageReturn_ = byte == kCarriageReturn;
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
