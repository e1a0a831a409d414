// Arbitrary bytes as envelopes for both ciphers, through the string and the stream forms and the
// filter cut in three: no read beyond the input, never more output than the whole blocks allow,
// and the same bytes and status however the input is cut. The same bytes as plaintext, encrypted
// by the filter in three spans under a fixed IV, give the string form's envelope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "cipher/cbc_envelope.h"
#include "cipher/cbc_envelope_given_iv.h"

namespace {

// Check passes a length along with this one array: 32 bytes of it for AES, all 48 for Blowfish.
constexpr std::uint8_t kKey[48] = {0x3a, 0x91, 0x07, 0xee, 0x54, 0x12, 0xc8, 0x6d, 0xf0, 0x2b, 0x99, 0x41,
                                   0x7e, 0x05, 0xd3, 0x68, 0xa4, 0x1f, 0x8c, 0x33, 0x50, 0xe9, 0x76, 0x0a,
                                   0xbd, 0x24, 0x6f, 0xc1, 0x18, 0x97, 0x4e, 0xfa, 0x02, 0x85, 0x3c, 0xd7,
                                   0x61, 0xab, 0x19, 0xe4, 0x70, 0x2d, 0xb8, 0x46, 0x9f, 0x0c, 0xd5, 0x63};

// The first block yields no output and the last at most blockSize - 1 bytes. With 16-byte blocks,
// 48 input bytes are three blocks and may give 1 * 16 + 15 = 31 bytes; 47 bytes count as two
// blocks and may give 15. Below two blocks the answer is 0, which also keeps the unsigned blocks -
// 2 from wrapping.
std::size_t OutputBound(std::size_t inputLength, std::size_t blockSize) {
    const std::size_t blocks = inputLength / blockSize;
    return blocks >= 2 ? (blocks - 2) * blockSize + blockSize - 1 : 0;
}

using StringForm = std::string (*)(std::string_view, const std::uint8_t*, std::int32_t, std::uint8_t,
                                   const veilscript::ProgressCallback&);
using StreamForm = veilscript::EnvelopeStatus (*)(const veilscript::ProgressCallback&, std::istream&,
                                                  std::ostream&, const std::uint8_t*, std::int32_t,
                                                  std::uint8_t);

using IvForm = std::string (*)(std::string_view, const std::uint8_t*, std::int32_t, const std::uint8_t*);

// Cuts taken from the data themselves, so that the fuzzer steers them too.
template <typename Filter>
std::string FeedInThree(Filter& filter, std::string_view data) {
    const std::size_t first = data.empty() ? 0 : static_cast<unsigned char>(data[0]) % (data.size() + 1);
    const std::size_t second =
        data.size() < 2 ? first : first + static_cast<unsigned char>(data[1]) % (data.size() - first + 1);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    std::string out;
    filter.Update(std::span(bytes, first), out);
    filter.Update(std::span(bytes + first, second - first), out);
    filter.Update(std::span(bytes + second, data.size() - second), out);
    return out;
}

void Check(std::string_view data, StringForm stringForm, StreamForm streamForm, IvForm ivForm,
           veilscript::EnvelopeCipher cipher, std::size_t blockSize, std::int32_t keyLength) {
    veilscript::EnvelopeDecryptor decryptor(cipher, kKey, keyLength);
    std::string fromFilter = FeedInThree(decryptor, data);
    const auto filterStatus = decryptor.Finish(fromFilter);
    veilscript::EnvelopeEncryptor encryptor(cipher, kKey, keyLength);
    encryptor.UseGivenIv(kKey + 16);
    std::string encrypted = FeedInThree(encryptor, data);
    encryptor.Finish(encrypted);
    if (encrypted != ivForm(data, kKey, keyLength, kKey + 16)) {
        std::abort();
    }

    const std::string fromString = stringForm(data, kKey, keyLength, 0, {});
    std::istringstream input{std::string(data)};
    std::ostringstream output;
    int reports = 0;
    const auto status =
        streamForm([&](int, veilscript::ProgressDirection) { ++reports; }, input, output, kKey, keyLength, 0);
    const std::string fromStream = output.str();
    const bool wholeEnvelope = data.size() % blockSize == 0 && data.size() >= 2 * blockSize;
    if (fromString.size() > OutputBound(data.size(), blockSize) || fromString != fromStream ||
        (!wholeEnvelope && !data.empty() && status != veilscript::EnvelopeStatus::Malformed) ||
        (data.empty() != (reports == 0)) || fromFilter != fromString || filterStatus != status) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    Check(data, veilscript::AesCbcString, veilscript::AesCbcStream, veilscript::AesCbcEncryptWithIv,
          veilscript::EnvelopeCipher::Aes, 16, 32);
    Check(data, veilscript::BlowfishCbcString, veilscript::BlowfishCbcStream,
          veilscript::BlowfishCbcEncryptWithIv, veilscript::EnvelopeCipher::Blowfish, 8, 48);
    return 0;
}
