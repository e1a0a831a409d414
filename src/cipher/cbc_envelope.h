#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cipher/aes.h"
#include "cipher/blowfish_engine.h"

namespace veilscript {

enum class ProgressDirection : int { Encrypting = 1, Decrypting = 2 };

// Receives 0 ... 100 at the moments a window would have been notified.
using ProgressCallback = std::function<void(int percent, ProgressDirection direction)>;

// Malformed: a decryption met a length that is not a whole envelope or a closing count byte
// above B - 1 (typically a wrong key). What could be delivered has been written all the same:
// input is read as if cut to its whole blocks, fewer than two whole blocks give nothing, and a
// closing count above B - 1 gives the body followed by the first B - 1 closing bytes.
enum class EnvelopeStatus { Complete, Malformed };

enum class EnvelopeCipher { Aes, Blowfish };

inline constexpr std::size_t EnvelopeBlockSize(EnvelopeCipher cipher) {
    return cipher == EnvelopeCipher::Aes ? 16 : 8;
}

// The envelope as a filter: bytes go in through Update in spans of any size, the envelope's bytes
// come out as soon as they are certain, and Finish gives the rest. How the input is split never
// shows in the output. Encryption holds back the partial block that ends up in the closing block;
// decryption holds back the last whole block, which may be the closing block, and any fragment
// after it, so neither needs to know the length in advance. The input counts in pieces of
// kEnvelopePieceSize bytes for progress: with a total length the start of each piece reports its
// share of the whole (rounded half to even) when that differs from the last report, and without
// one only the start (0) and Finish (100) report. An empty input reports nothing. The callback runs
// inside Update and Finish, before the bytes of the piece it announces have been returned.
class EnvelopeFilter {
public:
    static constexpr std::size_t kEnvelopePieceSize = 4096;
    // The largest block size: room for what Finish gives.
    static constexpr std::size_t kFinishBound = 16;
    // Room for what Update may give for an input of inputLength bytes.
    static constexpr std::size_t UpdateBound(std::size_t inputLength) { return inputLength + 32; }

    EnvelopeFilter(const EnvelopeFilter&) = delete;
    EnvelopeFilter& operator=(const EnvelopeFilter&) = delete;

    // Writes what input completes into output, which has room for UpdateBound(input.size())
    // bytes; returns how many were written.
    std::size_t Update(std::span<const std::uint8_t> input, std::uint8_t* output);
    // The same, appended to output.
    void Update(std::span<const std::uint8_t> input, std::string& output);
    std::string Update(std::span<const std::uint8_t> input);

protected:
    EnvelopeFilter(EnvelopeCipher cipher, const std::uint8_t* key, std::int32_t keyLength,
                   std::uint8_t direction, ProgressCallback progress,
                   std::optional<std::uint64_t> totalLength);
    ~EnvelopeFilter();

    // The closing step; output has room for kFinishBound bytes. Returns the count written.
    std::size_t FinishInto(std::uint8_t* output, EnvelopeStatus& status);

    const std::uint8_t* givenIv_ = nullptr;

private:
    std::size_t Process(std::span<const std::uint8_t> input, std::uint8_t* output);
    void ReportPiece(std::uint64_t index);
    void Report(int percent);

    EnvelopeCipher cipher_;
    bool encrypting_;
    union {
        AesKeySchedule aes_;
        BlowfishContext blowfish_;
    };
    ProgressCallback progress_;
    std::optional<std::uint64_t> pieces_;
    int percent_ = 0;
    std::uint64_t received_ = 0;
    bool haveChain_ = false;
    bool finished_ = false;
    std::uint8_t chain_[16] = {};
    // Bytes not yet turned into output: under one block when encrypting, under two when decrypting.
    std::uint8_t pending_[32] = {};
    std::size_t pendingLength_ = 0;
};

// Encryption into a new envelope; its IV is stirred when the first byte arrives.
class EnvelopeEncryptor : public EnvelopeFilter {
public:
    EnvelopeEncryptor(EnvelopeCipher cipher, const std::uint8_t* key, std::int32_t keyLength,
                      ProgressCallback progress = {},
                      std::optional<std::uint64_t> totalLength = std::nullopt);

    // The closing block (nothing for an empty input); output has room for kFinishBound bytes.
    std::size_t Finish(std::uint8_t* output);
    void Finish(std::string& output);
    std::string Finish();

    // Uses iv (the cipher's block size) in place of a freshly stirred one; see
    // cbc_envelope_given_iv.h for why only checks and measurements do.
    void UseGivenIv(const std::uint8_t* iv) { givenIv_ = iv; }
};

// Decryption of an envelope; Finish tells whether it was whole.
class EnvelopeDecryptor : public EnvelopeFilter {
public:
    EnvelopeDecryptor(EnvelopeCipher cipher, const std::uint8_t* key, std::int32_t keyLength,
                      ProgressCallback progress = {},
                      std::optional<std::uint64_t> totalLength = std::nullopt);

    // The closing block's bytes; output has room for kFinishBound bytes.
    std::size_t Finish(std::uint8_t* output, EnvelopeStatus& status);
    EnvelopeStatus Finish(std::string& output);
};

// The data are the bytes of input from its current position to its end; the result is appended
// to output. Direction 1 encrypts, every other value decrypts. The input may be a pipe: a stream
// that can seek tells its size, which paces the progress reports; without one they are only 0
// and 100. An empty input writes nothing and reports nothing.
EnvelopeStatus AesCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                            const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction);
EnvelopeStatus BlowfishCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                                 const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction);

// The string forms report no progress unless given a callback; with one, they report what the
// stream forms report for input of the same size.
std::string AesCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                         std::uint8_t direction, const ProgressCallback& progress = {});
std::string BlowfishCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                              std::uint8_t direction, const ProgressCallback& progress = {});

// Decryption as by the two above, byte for byte, telling as well whether the data were a whole
// envelope: a front end that shows text keeps the result and can still say it is not whole.
std::string AesCbcDecryptString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                EnvelopeStatus& status, const ProgressCallback& progress = {});
std::string BlowfishCbcDecryptString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                     EnvelopeStatus& status, const ProgressCallback& progress = {});

}  // namespace veilscript
