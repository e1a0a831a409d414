// The stream forms, apart from the filter so that a build without streams (the page) links no
// stream code at all.
#include <array>
#include <istream>
#include <optional>
#include <ostream>

#include "cipher/cbc_envelope.h"

namespace veilscript {

namespace {

// Bytes left from the current position to the end, when the stream can tell; a pipe cannot.
std::optional<std::uint64_t> RemainingBytes(std::istream& input) {
    const std::istream::pos_type start = input.tellg();
    if (start == std::istream::pos_type(-1)) {
        input.clear(input.rdstate() & ~std::ios::failbit);
        return std::nullopt;
    }
    input.seekg(0, std::ios::end);
    const std::istream::pos_type end = input.tellg();
    input.clear(input.rdstate() & ~std::ios::failbit);
    input.seekg(start);
    if (end == std::istream::pos_type(-1) || end < start || !input) {
        input.clear(input.rdstate() & ~std::ios::failbit);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end - start);
}

// Piece by piece, each piece's output written before the next is read.
template <typename Filter>
void Pump(Filter& filter, std::istream& input, std::ostream& output) {
    constexpr std::size_t kPiece = EnvelopeFilter::kEnvelopePieceSize;
    std::array<std::uint8_t, kPiece> piece;
    std::array<std::uint8_t, EnvelopeFilter::UpdateBound(kPiece)> out;
    while (input.good()) {
        input.read(reinterpret_cast<char*>(piece.data()), kPiece);
        const auto length = static_cast<std::size_t>(input.gcount());
        if (length == 0) {
            break;
        }
        const std::size_t written =
            filter.Update(std::span<const std::uint8_t>(piece.data(), length), out.data());
        if (written > 0) {
            output.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(written));
        }
    }
}

EnvelopeStatus RunStream(EnvelopeCipher cipher, const ProgressCallback& progress, std::istream& input,
                         std::ostream& output, const std::uint8_t* key, std::int32_t keyLength,
                         std::uint8_t direction) {
    const std::optional<std::uint64_t> remaining = RemainingBytes(input);
    std::array<std::uint8_t, EnvelopeFilter::kFinishBound> closing;
    std::size_t written = 0;
    EnvelopeStatus status = EnvelopeStatus::Complete;
    if (direction == 1) {
        EnvelopeEncryptor encryptor(cipher, key, keyLength, progress, remaining);
        Pump(encryptor, input, output);
        written = encryptor.Finish(closing.data());
    } else {
        EnvelopeDecryptor decryptor(cipher, key, keyLength, progress, remaining);
        Pump(decryptor, input, output);
        written = decryptor.Finish(closing.data(), status);
    }
    if (written > 0) {
        output.write(reinterpret_cast<const char*>(closing.data()), static_cast<std::streamsize>(written));
    }
    return status;
}

}  // namespace

EnvelopeStatus AesCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                            const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction) {
    return RunStream(EnvelopeCipher::Aes, progress, input, output, key, keyLength, direction);
}

EnvelopeStatus BlowfishCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                                 const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction) {
    return RunStream(EnvelopeCipher::Blowfish, progress, input, output, key, keyLength, direction);
}

}  // namespace veilscript
