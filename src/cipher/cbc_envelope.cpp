#include "cipher/cbc_envelope.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <utility>

#include "cipher/aes.h"
#include "cipher/blowfish_engine.h"
#include "cipher/cbc_envelope_given_iv.h"
#include "cipher/iv_bytes.h"

namespace veilscript {

namespace {

// A multiple of both block sizes, so the pieces leave no trace in the envelope.
constexpr std::size_t kPieceSize = 4096;
constexpr std::uint8_t kEncrypt = 1;
constexpr std::uint8_t kDecrypt = 0;

class AesEnvelopeCipher {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr IvKind kIvKind = IvKind::Aes;

    AesEnvelopeCipher(const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction) {
        AesExpandKey(key, keyLength, schedule_, direction);
    }
    void EncipherIv(std::uint8_t* block) const { AesProcessBlock(schedule_, block); }
    void Chain(std::uint8_t* chain, std::uint8_t* blocks, std::size_t count) const {
        if (count > 0) {
            AesCbcRun(schedule_, chain, blocks, count);
        }
    }

private:
    AesKeySchedule schedule_;
};

class BlowfishEnvelopeCipher {
public:
    static constexpr std::size_t kBlockSize = 8;
    static constexpr IvKind kIvKind = IvKind::Blowfish;

    BlowfishEnvelopeCipher(const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction)
        : direction_(direction) {
        BlowfishSetKey(key, keyLength, context_);
    }
    void EncipherIv(std::uint8_t* block) const { BlowfishProcessBlock(context_, block, kEncrypt); }
    void Chain(std::uint8_t* chain, std::uint8_t* blocks, std::size_t count) const {
        for (std::size_t k = 0; k < count; ++k) {
            std::uint8_t* block = blocks + k * kBlockSize;
            std::uint8_t next[kBlockSize];
            if (direction_ == kEncrypt) {
                BlowfishCbcStep(context_, chain, block, direction_);
                std::memcpy(next, block, kBlockSize);
            } else {
                std::memcpy(next, block, kBlockSize);
                BlowfishCbcStep(context_, chain, block, direction_);
            }
            std::memcpy(chain, next, kBlockSize);
        }
    }

private:
    BlowfishContext context_;
    std::uint8_t direction_;
};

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

std::uint64_t PieceCount(std::uint64_t bytes) { return (bytes + kPieceSize - 1) / kPieceSize; }

// (done / total) x 100, rounded to the nearest integer with halves to even, in exact arithmetic.
int RoundedPercent(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t scaled = std::min(done, total) * 100;
    std::uint64_t quotient = scaled / total;
    const std::uint64_t twiceRemainder = 2 * (scaled % total);
    if (twiceRemainder > total || (twiceRemainder == total && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

class ProgressReporter {
public:
    ProgressReporter(const ProgressCallback& callback, ProgressDirection direction,
                     std::optional<std::uint64_t> pieces)
        : callback_(callback), direction_(direction), pieces_(pieces) {}

    void Start() { Report(0); }
    void PieceRead(std::uint64_t index) {
        if (!pieces_ || *pieces_ == 0) {
            return;  // without a known size only the start and the end are reported
        }
        const int percent = RoundedPercent(index, *pieces_);
        if (percent != percent_) {
            Report(percent);
        }
    }
    void Finish() { Report(100); }

private:
    void Report(int percent) {
        percent_ = percent;
        if (callback_) {
            callback_(percent, direction_);
        }
    }

    const ProgressCallback& callback_;
    ProgressDirection direction_;
    std::optional<std::uint64_t> pieces_;
    int percent_ = 0;
};

// Reads one piece ahead, so the last piece is recognised on streams that cannot tell their size.
class PieceReader {
public:
    explicit PieceReader(std::istream& input) : input_(input) { Fill(ahead_); }

    // Makes the read-ahead piece current; false once the input is exhausted.
    bool Advance() {
        std::swap(current_, ahead_);
        if (current_.length == 0) {
            return false;
        }
        Fill(ahead_);
        return true;
    }
    std::uint8_t* Data() { return current_.bytes.data(); }
    std::size_t Length() const { return current_.length; }
    std::size_t AheadLength() const { return ahead_.length; }

private:
    struct Piece {
        std::array<std::uint8_t, kPieceSize> bytes;
        std::size_t length = 0;
    };

    void Fill(Piece& piece) {
        piece.length = 0;
        if (!input_.good()) {
            return;
        }
        input_.read(reinterpret_cast<char*>(piece.bytes.data()), kPieceSize);
        piece.length = static_cast<std::size_t>(input_.gcount());
    }

    std::istream& input_;
    Piece current_;
    Piece ahead_;
};

void WriteBytes(std::ostream& output, const std::uint8_t* bytes, std::size_t count) {
    if (count > 0) {
        output.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    }
}

template <typename Cipher>
void EncryptPieces(PieceReader& reader, ProgressReporter& progress, const Cipher& cipher,
                   std::ostream& output, const std::uint8_t* givenIv) {
    constexpr std::size_t B = Cipher::kBlockSize;
    std::uint8_t chain[B];
    std::uint64_t index = 0;
    do {
        progress.PieceRead(++index);
        if (index == 1) {
            if (givenIv != nullptr) {
                std::memcpy(chain, givenIv, B);
            } else {
                StirIvBytes(Cipher::kIvKind, chain);
            }
            cipher.EncipherIv(chain);
            WriteBytes(output, chain, B);
        }
        std::uint8_t* data = reader.Data();
        const std::size_t blocks = reader.Length() / B;
        cipher.Chain(chain, data, blocks);
        WriteBytes(output, data, blocks * B);
        if (reader.AheadLength() == 0) {
            // The closing block carries the tail and its length, even when the tail is empty.
            std::uint8_t closing[B] = {};
            const std::size_t tail = reader.Length() % B;
            std::memcpy(closing, data + blocks * B, tail);
            closing[B - 1] = static_cast<std::uint8_t>(tail);
            cipher.Chain(chain, closing, 1);
            WriteBytes(output, closing, B);
        }
    } while (reader.Advance());
}

// An ill-formed envelope is read as if cut to its whole blocks; the last whole block is taken as
// the closing block. Nothing beyond the input is read and at most B - 1 closing bytes come out.
template <typename Cipher>
EnvelopeStatus DecryptPieces(PieceReader& reader, ProgressReporter& progress, const Cipher& cipher,
                             std::ostream& output) {
    constexpr std::size_t B = Cipher::kBlockSize;
    std::uint8_t chain[B];
    bool haveChain = false;
    bool malformed = false;
    std::uint64_t index = 0;
    do {
        progress.PieceRead(++index);
        // A following fragment shorter than a block cannot start a new block.
        const bool last = reader.AheadLength() < B;
        malformed |= reader.Length() % B != 0 || reader.AheadLength() % B != 0;
        std::uint8_t* data = reader.Data();
        std::size_t blocks = reader.Length() / B;
        if (!haveChain) {
            if (blocks == 0) {
                return EnvelopeStatus::Malformed;
            }
            std::memcpy(chain, data, B);
            data += B;
            --blocks;
            haveChain = true;
        }
        if (last) {
            if (blocks == 0) {
                return EnvelopeStatus::Malformed;  // an opening block alone
            }
            --blocks;
        }
        cipher.Chain(chain, data, blocks);
        WriteBytes(output, data, blocks * B);
        if (last) {
            std::uint8_t* closing = data + blocks * B;
            cipher.Chain(chain, closing, 1);
            std::size_t count = closing[B - 1];
            if (count > B - 1) {
                malformed = true;
                count = B - 1;
            }
            WriteBytes(output, closing, count);
            break;
        }
    } while (reader.Advance());
    return malformed ? EnvelopeStatus::Malformed : EnvelopeStatus::Complete;
}

template <typename Cipher>
EnvelopeStatus RunEnvelope(const ProgressCallback& callback, std::istream& input, std::ostream& output,
                           const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction,
                           const std::uint8_t* givenIv = nullptr) {
    const std::optional<std::uint64_t> remaining = RemainingBytes(input);
    PieceReader reader(input);
    if (!reader.Advance()) {
        return EnvelopeStatus::Complete;  // empty in, empty out, and no progress at all
    }
    const bool encrypting = direction == kEncrypt;
    ProgressReporter progress(callback,
                              encrypting ? ProgressDirection::Encrypting : ProgressDirection::Decrypting,
                              remaining ? std::optional(PieceCount(*remaining)) : std::nullopt);
    progress.Start();
    const Cipher cipher(key, keyLength, direction);
    EnvelopeStatus status = EnvelopeStatus::Complete;
    if (encrypting) {
        EncryptPieces(reader, progress, cipher, output, givenIv);
    } else {
        status = DecryptPieces(reader, progress, cipher, output);
    }
    progress.Finish();
    return status;
}

// Serves a string's bytes as a seekable stream without copying them.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view data) {
        char* begin = const_cast<char*>(data.data());
        setg(begin, begin, begin + data.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode which) override {
        if (!(which & std::ios::in)) {
            return pos_type(-1);
        }
        const off_type base = way == std::ios::beg   ? 0
                              : way == std::ios::cur ? gptr() - eback()
                                                     : egptr() - eback();
        const off_type target = base + offset;
        if (target < 0 || target > egptr() - eback()) {
            return pos_type(-1);
        }
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios::openmode which) override {
        return seekoff(off_type(position), std::ios::beg, which);
    }
};

// Appends everything written to a string.
class AppendBuffer : public std::streambuf {
public:
    explicit AppendBuffer(std::string& target) : target_(target) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        target_.append(bytes, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type byte) override {
        if (!traits_type::eq_int_type(byte, traits_type::eof())) {
            target_.push_back(traits_type::to_char_type(byte));
        }
        return traits_type::not_eof(byte);
    }

private:
    std::string& target_;
};

template <typename Cipher>
std::string RunOnString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                        std::uint8_t direction, const std::uint8_t* givenIv = nullptr,
                        EnvelopeStatus* status = nullptr, const ProgressCallback& progress = {}) {
    std::string result;
    if (status != nullptr) {
        *status = EnvelopeStatus::Complete;
    }
    if (data.empty()) {
        return result;
    }
    result.reserve(data.size() + 2 * Cipher::kBlockSize);
    ViewBuffer inBuffer(data);
    AppendBuffer outBuffer(result);
    std::istream input(&inBuffer);
    std::ostream output(&outBuffer);
    const EnvelopeStatus outcome =
        RunEnvelope<Cipher>(progress, input, output, key, keyLength, direction, givenIv);
    if (status != nullptr) {
        *status = outcome;
    }
    return result;
}

}  // namespace

EnvelopeStatus AesCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                            const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction) {
    return RunEnvelope<AesEnvelopeCipher>(progress, input, output, key, keyLength, direction);
}

EnvelopeStatus BlowfishCbcStream(const ProgressCallback& progress, std::istream& input, std::ostream& output,
                                 const std::uint8_t* key, std::int32_t keyLength, std::uint8_t direction) {
    return RunEnvelope<BlowfishEnvelopeCipher>(progress, input, output, key, keyLength, direction);
}

std::string AesCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                         std::uint8_t direction, const ProgressCallback& progress) {
    return RunOnString<AesEnvelopeCipher>(data, key, keyLength, direction, nullptr, nullptr, progress);
}

std::string BlowfishCbcString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                              std::uint8_t direction, const ProgressCallback& progress) {
    return RunOnString<BlowfishEnvelopeCipher>(data, key, keyLength, direction, nullptr, nullptr, progress);
}

std::string AesCbcDecryptString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                EnvelopeStatus& status, const ProgressCallback& progress) {
    return RunOnString<AesEnvelopeCipher>(data, key, keyLength, kDecrypt, nullptr, &status, progress);
}

std::string BlowfishCbcDecryptString(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                     EnvelopeStatus& status, const ProgressCallback& progress) {
    return RunOnString<BlowfishEnvelopeCipher>(data, key, keyLength, kDecrypt, nullptr, &status, progress);
}

std::string AesCbcEncryptWithIv(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                const std::uint8_t* iv) {
    return RunOnString<AesEnvelopeCipher>(data, key, keyLength, kEncrypt, iv);
}

std::string BlowfishCbcEncryptWithIv(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                     const std::uint8_t* iv) {
    return RunOnString<BlowfishEnvelopeCipher>(data, key, keyLength, kEncrypt, iv);
}

}  // namespace veilscript
