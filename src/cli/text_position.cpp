/*
 * Turns a byte offset in piecewise input into a line and column by keeping running counts, never
 * the text. Advance adds each passed piece to the counts; Locate runs Advance over the bytes
 * before the offset and so moves the counts itself.
 */
#include "cli/text_position.h"

#include <cstring>

namespace veilscript::cli {

namespace {

// UTF-8 continuation bytes are 10xxxxxx, so C3 A9 counts as one character.
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::uint64_t CountCharacters(const char* data, std::size_t size) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += StartsCharacter(data[i]) ? 1 : 0;
    }
    return count;
}

}  // namespace

void TextPosition::Advance(const char* data, std::size_t size) {
    const char* end = data + size;
    const char* tail = data;
    while (const void* found = std::memchr(tail, '\n', static_cast<std::size_t>(end - tail))) {
        tail = static_cast<const char*>(found) + 1;
        ++line_;
        // Relative to the whole input, so it holds across pieces: with 10 bytes passed and a LF at
        // index 3, the line starts at 14 and offset 16 is column 3.
        lineStart_ = advanced_ + static_cast<std::uint64_t>(tail - data);
        charactersInLine_ = 0;
    }
    if (!ascii_) {
        charactersInLine_ += CountCharacters(tail, static_cast<std::size_t>(end - tail));
    }
    advanced_ += size;
}

TextPosition::Place TextPosition::Locate(std::uint64_t offset, const char* data, std::size_t size) {
    if (offset < advanced_) {
        // Only a character of several bytes splits between pieces, and it is the last one
        // counted in the earlier piece.
        return {line_, ascii_ ? offset - lineStart_ + 1 : charactersInLine_};
    }
    const auto within = static_cast<std::size_t>(offset - advanced_);
    Advance(data, within < size ? within : size);
    // Advance stopped just before the character, hence the + 1; in the split case above it is
    // already counted.
    return {line_, ascii_ ? offset - lineStart_ + 1 : charactersInLine_ + 1};
}

}  // namespace veilscript::cli
