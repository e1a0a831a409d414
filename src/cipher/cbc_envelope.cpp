#include "cipher/cbc_envelope.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cipher/cbc_envelope_given_iv.h"
#include "cipher/iv_bytes.h"
#include "hash/secure_zero.h"

namespace veilscript {

namespace {

constexpr std::uint8_t kEncrypt = 1;
constexpr std::uint8_t kDecrypt = 0;

static_assert(EnvelopeFilter::kEnvelopePieceSize % 16 == 0, "pieces must leave no trace in the envelope");

struct AesBlocks {
    static constexpr std::size_t kBlockSize = 16;
    static void EncipherIv(const AesKeySchedule& schedule, std::uint8_t* block) {
        AesProcessBlock(schedule, block);
    }
    static void Chain(const AesKeySchedule& schedule, bool, std::uint8_t* chain, std::uint8_t* blocks,
                      std::size_t count) {
        if (count > 0) {
            AesCbcRun(schedule, chain, blocks, count);
        }
    }
};

struct BlowfishBlocks {
    static constexpr std::size_t kBlockSize = 8;
    static void EncipherIv(const BlowfishContext& context, std::uint8_t* block) {
        BlowfishProcessBlock(context, block, kEncrypt);
    }
    static void Chain(const BlowfishContext& context, bool encrypting, std::uint8_t* chain,
                      std::uint8_t* blocks, std::size_t count) {
        const std::uint8_t direction = encrypting ? kEncrypt : kDecrypt;
        for (std::size_t k = 0; k < count; ++k) {
            std::uint8_t* block = blocks + k * kBlockSize;
            std::uint8_t next[kBlockSize];
            if (encrypting) {
                BlowfishCbcStep(context, chain, block, direction);
                std::memcpy(next, block, kBlockSize);
            } else {
                std::memcpy(next, block, kBlockSize);
                BlowfishCbcStep(context, chain, block, direction);
            }
            std::memcpy(chain, next, kBlockSize);
        }
    }
};

// (done / total) x 100, rounded to the nearest integer with halves to even, in exact arithmetic.
int RoundedPercent(std::uint64_t done, std::uint64_t total) {
    // Total must not be zero; PieceRead sees to that. The cap keeps the result at 100 when more
    // pieces arrive than were measured, as with a file that grows meanwhile.
    const std::uint64_t scaled = std::min(done, total) * 100;
    std::uint64_t quotient = scaled / total;
    const std::uint64_t twiceRemainder = 2 * (scaled % total);
    // Comparing twice the remainder with total finds the half without fractions. 1 of 8 gives 12
    // remainder 4, a tie on an even quotient, so 12 stays; 3 of 8 gives 37 remainder 4, a tie on
    // an odd one, so it becomes 38.
    if (twiceRemainder > total || (twiceRemainder == total && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

// The blocks of input, continued from pending (which holds under one block), enciphered into
// output; what is left of a block stays pending for the closing block.
template <typename Blocks, typename State>
std::size_t EncryptSpan(const State& state, std::uint8_t* chain, std::uint8_t* pending,
                        std::size_t& pendingLength, std::span<const std::uint8_t> input,
                        std::uint8_t* output) {
    constexpr std::size_t B = Blocks::kBlockSize;
    std::size_t written = 0;
    if (pendingLength > 0) {
        const std::size_t taken = std::min(B - pendingLength, input.size());
        std::memcpy(pending + pendingLength, input.data(), taken);
        pendingLength += taken;
        input = input.subspan(taken);
        if (pendingLength < B) {
            return 0;
        }
        std::memcpy(output, pending, B);
        Blocks::Chain(state, true, chain, output, 1);
        written = B;
        pendingLength = 0;
    }
    const std::size_t whole = input.size() / B * B;
    if (whole > 0) {
        std::memcpy(output + written, input.data(), whole);
        Blocks::Chain(state, true, chain, output + written, whole / B);
        written += whole;
    }
    pendingLength = input.size() - whole;
    std::memcpy(pending, input.data() + whole, pendingLength);
    return written;
}

// Deciphers every block of pending (under two blocks) and input that has at least one whole block
// after it: the last whole block may be the closing block, and only the end of the input tells.
template <typename Blocks, typename State>
std::size_t DecryptSpan(const State& state, std::uint8_t* chain, std::uint8_t* pending,
                        std::size_t& pendingLength, std::span<const std::uint8_t> input,
                        std::uint8_t* output) {
    constexpr std::size_t B = Blocks::kBlockSize;
    const std::size_t available = pendingLength + input.size();
    std::size_t blocks = available >= 2 * B ? available / B - 1 : 0;
    std::size_t written = 0;
    while (blocks > 0 && pendingLength > 0) {
        if (pendingLength < B) {
            const std::size_t taken = B - pendingLength;
            std::memcpy(pending + pendingLength, input.data(), taken);
            pendingLength = B;
            input = input.subspan(taken);
        }
        std::memcpy(output + written, pending, B);
        Blocks::Chain(state, false, chain, output + written, 1);
        written += B;
        pendingLength -= B;
        std::memmove(pending, pending + B, pendingLength);
        --blocks;
    }
    if (blocks > 0) {
        std::memcpy(output + written, input.data(), blocks * B);
        Blocks::Chain(state, false, chain, output + written, blocks);
        written += blocks * B;
        input = input.subspan(blocks * B);
    }
    std::memcpy(pending + pendingLength, input.data(), input.size());
    pendingLength += input.size();
    return written;
}

}  // namespace

EnvelopeFilter::EnvelopeFilter(EnvelopeCipher cipher, const std::uint8_t* key, std::int32_t keyLength,
                               std::uint8_t direction, ProgressCallback progress,
                               std::optional<std::uint64_t> totalLength)
    : cipher_(cipher),
      encrypting_(direction == kEncrypt),
      progress_(std::move(progress)),
      pieces_(totalLength
                  ? std::optional<std::uint64_t>((*totalLength + kEnvelopePieceSize - 1) / kEnvelopePieceSize)
                  : std::nullopt) {
    if (cipher_ == EnvelopeCipher::Aes) {
        AesExpandKey(key, keyLength, aes_, direction);
    } else {
        BlowfishSetKey(key, keyLength, blowfish_);
    }
}

EnvelopeFilter::~EnvelopeFilter() {
    if (cipher_ == EnvelopeCipher::Aes) {
        SecureZero(&aes_, sizeof aes_);
    } else {
        SecureZero(&blowfish_, sizeof blowfish_);
    }
    SecureZero(chain_, sizeof chain_);
    SecureZero(pending_, sizeof pending_);
}

void EnvelopeFilter::Report(int percent) {
    percent_ = percent;
    if (progress_) {
        progress_(percent, encrypting_ ? ProgressDirection::Encrypting : ProgressDirection::Decrypting);
    }
}

void EnvelopeFilter::ReportPiece(std::uint64_t index) {
    if (index == 1) {
        Report(0);
    }
    if (!pieces_ || *pieces_ == 0) {
        return;  // without a known size only the start and the end are reported
    }
    const int percent = RoundedPercent(index, *pieces_);
    if (percent != percent_) {
        Report(percent);
    }
}

std::size_t EnvelopeFilter::Process(std::span<const std::uint8_t> input, std::uint8_t* output) {
    std::size_t written = 0;
    const std::size_t B = EnvelopeBlockSize(cipher_);
    if (encrypting_ && !haveChain_) {
        if (givenIv_ != nullptr) {
            std::memcpy(chain_, givenIv_, B);
        } else {
            StirIvBytes(cipher_ == EnvelopeCipher::Aes ? IvKind::Aes : IvKind::Blowfish, chain_);
        }
        if (cipher_ == EnvelopeCipher::Aes) {
            AesBlocks::EncipherIv(aes_, chain_);
        } else {
            BlowfishBlocks::EncipherIv(blowfish_, chain_);
        }
        std::memcpy(output, chain_, B);
        written = B;
        haveChain_ = true;
    }
    if (!encrypting_ && !haveChain_) {
        // The opening block is never deciphered; it only starts the chain.
        const std::size_t taken = std::min(B - pendingLength_, input.size());
        std::memcpy(pending_ + pendingLength_, input.data(), taken);
        pendingLength_ += taken;
        input = input.subspan(taken);
        if (pendingLength_ < B) {
            return 0;
        }
        std::memcpy(chain_, pending_, B);
        pendingLength_ = 0;
        haveChain_ = true;
    }
    if (cipher_ == EnvelopeCipher::Aes) {
        written +=
            encrypting_
                ? EncryptSpan<AesBlocks>(aes_, chain_, pending_, pendingLength_, input, output + written)
                : DecryptSpan<AesBlocks>(aes_, chain_, pending_, pendingLength_, input, output + written);
    } else {
        written += encrypting_ ? EncryptSpan<BlowfishBlocks>(blowfish_, chain_, pending_, pendingLength_,
                                                             input, output + written)
                               : DecryptSpan<BlowfishBlocks>(blowfish_, chain_, pending_, pendingLength_,
                                                             input, output + written);
    }
    return written;
}

std::size_t EnvelopeFilter::Update(std::span<const std::uint8_t> input, std::uint8_t* output) {
    if (!progress_) {
        if (input.empty()) {
            return 0;
        }
        received_ += input.size();
        return Process(input, output);
    }
    // With someone to tell, the input is taken piece by piece, each announced as it starts.
    std::size_t written = 0;
    while (!input.empty()) {
        const std::size_t inPiece = received_ % kEnvelopePieceSize;
        if (inPiece == 0) {
            ReportPiece(received_ / kEnvelopePieceSize + 1);
        }
        const std::size_t taken = std::min(input.size(), kEnvelopePieceSize - inPiece);
        written += Process(input.first(taken), output + written);
        received_ += taken;
        input = input.subspan(taken);
    }
    return written;
}

void EnvelopeFilter::Update(std::span<const std::uint8_t> input, std::string& output) {
    const std::size_t start = output.size();
    output.resize(start + UpdateBound(input.size()));
    const std::size_t written = Update(input, reinterpret_cast<std::uint8_t*>(output.data() + start));
    output.resize(start + written);
}

std::string EnvelopeFilter::Update(std::span<const std::uint8_t> input) {
    std::string output;
    Update(input, output);
    return output;
}

std::size_t EnvelopeFilter::FinishInto(std::uint8_t* output, EnvelopeStatus& status) {
    status = EnvelopeStatus::Complete;
    if (finished_ || received_ == 0) {
        finished_ = true;
        return 0;  // empty in, empty out, and no progress at all
    }
    finished_ = true;
    const std::size_t B = EnvelopeBlockSize(cipher_);
    std::size_t written = 0;
    const auto chainOne = [&](std::uint8_t* block) {
        if (cipher_ == EnvelopeCipher::Aes) {
            AesBlocks::Chain(aes_, encrypting_, chain_, block, 1);
        } else {
            BlowfishBlocks::Chain(blowfish_, encrypting_, chain_, block, 1);
        }
    };
    if (encrypting_) {
        // The closing block carries the tail and its length, even when the tail is empty.
        std::memset(pending_ + pendingLength_, 0, B - pendingLength_);
        pending_[B - 1] = static_cast<std::uint8_t>(pendingLength_);
        chainOne(pending_);
        std::memcpy(output, pending_, B);
        written = B;
    } else if (!haveChain_ || pendingLength_ < B) {
        // Under one whole block, or an opening block alone.
        status = EnvelopeStatus::Malformed;
    } else {
        // A fragment after the last whole block cannot start a new block.
        if (pendingLength_ != B) {
            status = EnvelopeStatus::Malformed;
        }
        chainOne(pending_);
        std::size_t count = pending_[B - 1];
        if (count > B - 1) {
            status = EnvelopeStatus::Malformed;
            count = B - 1;
        }
        std::memcpy(output, pending_, count);
        written = count;
    }
    SecureZero(pending_, sizeof pending_);
    pendingLength_ = 0;
    Report(100);
    return written;
}

EnvelopeEncryptor::EnvelopeEncryptor(EnvelopeCipher cipher, const std::uint8_t* key, std::int32_t keyLength,
                                     ProgressCallback progress, std::optional<std::uint64_t> totalLength)
    : EnvelopeFilter(cipher, key, keyLength, kEncrypt, std::move(progress), totalLength) {}

std::size_t EnvelopeEncryptor::Finish(std::uint8_t* output) {
    EnvelopeStatus status;
    return FinishInto(output, status);
}

void EnvelopeEncryptor::Finish(std::string& output) {
    std::uint8_t closing[kFinishBound];
    const std::size_t written = Finish(closing);
    output.append(reinterpret_cast<const char*>(closing), written);
    SecureZero(closing, sizeof closing);
}

std::string EnvelopeEncryptor::Finish() {
    std::string output;
    Finish(output);
    return output;
}

EnvelopeDecryptor::EnvelopeDecryptor(EnvelopeCipher cipher, const std::uint8_t* key, std::int32_t keyLength,
                                     ProgressCallback progress, std::optional<std::uint64_t> totalLength)
    : EnvelopeFilter(cipher, key, keyLength, kDecrypt, std::move(progress), totalLength) {}

std::size_t EnvelopeDecryptor::Finish(std::uint8_t* output, EnvelopeStatus& status) {
    return FinishInto(output, status);
}

EnvelopeStatus EnvelopeDecryptor::Finish(std::string& output) {
    std::uint8_t closing[kFinishBound];
    EnvelopeStatus status;
    const std::size_t written = Finish(closing, status);
    output.append(reinterpret_cast<const char*>(closing), written);
    SecureZero(closing, sizeof closing);
    return status;
}

namespace {

std::span<const std::uint8_t> BytesOf(std::string_view data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// One pass over the whole string, written straight into the result.
std::string RunOnString(EnvelopeCipher cipher, std::string_view data, const std::uint8_t* key,
                        std::int32_t keyLength, std::uint8_t direction, const std::uint8_t* givenIv = nullptr,
                        EnvelopeStatus* status = nullptr, const ProgressCallback& progress = {}) {
    std::string result;
    if (status != nullptr) {
        *status = EnvelopeStatus::Complete;
    }
    if (data.empty()) {
        return result;
    }
    result.resize(EnvelopeFilter::UpdateBound(data.size()) + EnvelopeFilter::kFinishBound);
    auto* output = reinterpret_cast<std::uint8_t*>(result.data());
    std::size_t written = 0;
    EnvelopeStatus outcome = EnvelopeStatus::Complete;
    if (direction == kEncrypt) {
        EnvelopeEncryptor encryptor(cipher, key, keyLength, progress, data.size());
        encryptor.UseGivenIv(givenIv);
        written = encryptor.Update(BytesOf(data), output);
        written += encryptor.Finish(output + written);
    } else {
        EnvelopeDecryptor decryptor(cipher, key, keyLength, progress, data.size());
        written = decryptor.Update(BytesOf(data), output);
        written += decryptor.Finish(output + written, outcome);
    }
    result.resize(written);
    if (status != nullptr) {
        *status = outcome;
    }
    return result;
}

}  // namespace

std::string AesCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                         std::uint8_t direction, const ProgressCallback& progress) {
    return RunOnString(EnvelopeCipher::Aes, data, key, keyLength, direction, nullptr, nullptr, progress);
}

std::string BlowfishCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                              std::uint8_t direction, const ProgressCallback& progress) {
    return RunOnString(EnvelopeCipher::Blowfish, data, key, keyLength, direction, nullptr, nullptr, progress);
}

std::string AesCbcDecryptString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                EnvelopeStatus& status, const ProgressCallback& progress) {
    return RunOnString(EnvelopeCipher::Aes, data, key, keyLength, kDecrypt, nullptr, &status, progress);
}

std::string BlowfishCbcDecryptString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                     EnvelopeStatus& status, const ProgressCallback& progress) {
    return RunOnString(EnvelopeCipher::Blowfish, data, key, keyLength, kDecrypt, nullptr, &status, progress);
}

std::string AesCbcEncryptWithIv(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                const std::uint8_t* iv) {
    return RunOnString(EnvelopeCipher::Aes, data, key, keyLength, kEncrypt, iv);
}

std::string BlowfishCbcEncryptWithIv(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                     const std::uint8_t* iv) {
    return RunOnString(EnvelopeCipher::Blowfish, data, key, keyLength, kEncrypt, iv);
}

}  // namespace veilscript
