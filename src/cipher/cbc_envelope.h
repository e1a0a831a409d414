#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace veilscript {

enum class ProgressDirection : int { Encrypting = 1, Decrypting = 2 };

// Receives 0 ... 100 at the moments a window would have been notified.
using ProgressCallback = std::function<void(int percent, ProgressDirection direction)>;

// Malformed: a decryption met a length that is not a whole envelope or a closing count byte
// above B - 1 (typically a wrong key). What could be delivered has been written all the same:
// input is read as if cut to its whole blocks, fewer than two whole blocks give nothing, and a
// closing count above B - 1 gives the body followed by the first B - 1 closing bytes.
enum class EnvelopeStatus { Complete, Malformed };

// The data are the bytes of input from its current position to its end; the result is appended
// to output. Direction 1 encrypts, every other value decrypts. The input may be a pipe: the last
// piece is found by reading one piece ahead, and without a known size progress reports only 0
// and 100. An empty input writes nothing and reports nothing.
EnvelopeStatus AesCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                            const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction);
EnvelopeStatus BlowfishCbcStream(const ProgressCallback& progress, std::istream& input,
                                 std::ostream& output, const std::uint8_t* key, std::int32_t keyLength,
                                 std::uint8_t direction);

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
