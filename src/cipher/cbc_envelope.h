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
// above B - 1 (typically a wrong key). What could be delivered has been written all the same.
enum class EnvelopeStatus { Complete, Malformed };

// The data are the bytes of input from its current position to its end; the result is appended
// to output. Direction 1 encrypts, every other value decrypts.
EnvelopeStatus AesCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                            const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction);
EnvelopeStatus BlowfishCbcStream(const ProgressCallback& progress, std::istream& input,
                                 std::ostream& output, const std::uint8_t* key, std::int32_t keyLength,
                                 std::uint8_t direction);

std::string AesCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                         std::uint8_t direction);
std::string BlowfishCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                              std::uint8_t direction);

}  // namespace veilscript
