#pragma once

// The password key derivation as separate steps over a hash and a generator, so that tests can
// look at the intermediate digests and the benchmark can run the same procedure on other
// implementations of the hashes. A hash policy H offers
//   H::Context, H::kDigestSize, H::Init(ctx), H::Update(ctx, data, count), H::Final(ctx, out);
// a generator is as in random_pool_steps.h, plus a default-constructible record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "hash/secure_zero.h"
#include "keys/random_pool_steps.h"

namespace veilscript::derivation_detail {

template <typename Hash, typename Generator>
class KeyDerivation {
public:
    static constexpr std::size_t kKeySize = Hash::kDigestSize;
    static constexpr std::size_t kBufferSize = 1024 * kKeySize;
    static constexpr std::int32_t kSmallStirCount = 128 * kKeySize;
    static constexpr std::uint32_t kFinalPasses = 8192 * kKeySize;
    using Digest = std::array<std::uint8_t, kKeySize>;

    KeyDerivation() : buffer_(std::make_unique<std::uint8_t[]>(kBufferSize)) {}
    KeyDerivation(const KeyDerivation&) = delete;
    KeyDerivation& operator=(const KeyDerivation&) = delete;
    // The working values would let anyone who reads freed memory redo the last steps.
    ~KeyDerivation() {
        SecureZero(buffer_.get(), kBufferSize);
        SecureZero(first_.data(), kKeySize);
        SecureZero(second_.data(), kKeySize);
    }

    // Every step in order; key receives kKeySize bytes.
    void Run(std::string_view password, std::uint8_t* key) {
        std::memset(key, 0, kKeySize);
        HashPassword(password);
        SeedAndFillBuffer();
        ReworkBuffer();
        StirBuffer();
        HashBuffer();
        MixDigests(key);
        FinalLoop(key);
    }

    void HashPassword(std::string_view password) {
        HashBytes(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), first_.data());
    }

    void SeedAndFillBuffer() {
        pool_detail::Seed(generator_, first_.data(), static_cast<std::int32_t>(kKeySize));
        for (std::size_t k = 0; k < kBufferSize; ++k) {
            const std::uint8_t a = R8();
            buffer_[k] = a ^ R8();
        }
    }

    void ReworkBuffer() {
        for (std::size_t k = 0; k < kBufferSize; ++k) {
            ReworkByte(buffer_[k]);
        }
    }

    void StirBuffer() {
        constexpr auto high = static_cast<std::uint32_t>(kBufferSize - 1);
        constexpr auto count = static_cast<std::int32_t>(kBufferSize);
        pool_detail::Shuffle(generator_, buffer_.get(), high, count);
        pool_detail::ShuffleXor(generator_, buffer_.get(), high, count);
    }

    void HashBuffer() { HashBytes(buffer_.get(), kBufferSize, second_.data()); }

    // Stirs both digests, combines them into the key, stirs the key and wipes the generator.
    void MixDigests(std::uint8_t* key) {
        StirSmall(first_.data());
        StirSmall(second_.data());
        for (std::size_t j = 0; j < kKeySize; ++j) {
            key[j] = first_[j] ^ second_[j];
        }
        StirSmall(key);
        pool_detail::Wipe(generator_);
    }

    // Each pass hashes the previous value followed by the pass number, least significant first.
    static void FinalLoop(std::uint8_t* key) {
        if constexpr (requires { Hash::ChainPasses(key, kFinalPasses); }) {
            Hash::ChainPasses(key, kFinalPasses);
        } else {
            typename Hash::Context context;
            std::uint8_t passBytes[4];
            for (std::uint32_t pass = 1; pass <= kFinalPasses; ++pass) {
                for (int b = 0; b < 4; ++b) {
                    passBytes[b] = static_cast<std::uint8_t>(pass >> (8 * b));
                }
                Hash::Init(context);
                Hash::Update(context, key, kKeySize);
                Hash::Update(context, passBytes, sizeof passBytes);
                Hash::Final(context, key);
            }
        }
    }

    const Digest& FirstDigest() const { return first_; }
    const Digest& SecondDigest() const { return second_; }
    const std::uint8_t* Buffer() const { return buffer_.get(); }

private:
    std::uint8_t R8() { return static_cast<std::uint8_t>(pool_detail::Range(generator_, 0, 255)); }

    std::uint8_t XorOfDraws(int draws) {
        std::uint8_t value = 0;
        for (int d = 0; d < draws; ++d) {
            value ^= R8();
        }
        return value;
    }

    // hi and lo keep the full results of their draws, as the last draw's range is built on them.
    std::uint8_t SpanDraw() {
        const std::uint32_t hi = pool_detail::Range(generator_, 128, 255);
        const std::uint32_t lo = pool_detail::Range(generator_, 0, 127);
        return static_cast<std::uint8_t>(pool_detail::Range(generator_, lo, hi));
    }

    void ReworkByte(std::uint8_t& byte) {
        switch (static_cast<std::uint8_t>(pool_detail::Range(generator_, 1, 8))) {
            case 1:
                byte ^= XorOfDraws(1);
                break;
            case 2:
                byte ^= XorOfDraws(2);
                break;
            case 3:
                byte ^= XorOfDraws(4);
                break;
            case 4:
                byte = XorOfDraws(1);
                break;
            case 5:
                byte = XorOfDraws(2);
                break;
            case 6:
                byte = XorOfDraws(4);
                break;
            case 7:
                byte ^= SpanDraw();
                break;
            case 8:
                byte = SpanDraw();
                break;
            default:
                break;  // 9, from the one draw of 4294967295, leaves the byte alone
        }
    }

    void StirSmall(std::uint8_t* bytes) {
        constexpr auto high = static_cast<std::uint32_t>(kKeySize - 1);
        pool_detail::Shuffle(generator_, bytes, high, kSmallStirCount);
        for (std::size_t j = 0; j < kKeySize; ++j) {
            bytes[j] ^= static_cast<std::uint8_t>(j);
        }
        pool_detail::Shuffle(generator_, bytes, high, kSmallStirCount);
    }

    static void HashBytes(const std::uint8_t* data, std::size_t size, std::uint8_t* digest) {
        typename Hash::Context context;
        Hash::Init(context);
        Hash::Update(context, data, size);
        Hash::Final(context, digest);
        // MD5's final step leaves its last block, the password's tail for a short password, in
        // the context; the SHA steps wipe theirs, and this costs them nothing more.
        SecureZero(&context, sizeof context);
    }

    typename Generator::Record record_{};
    Generator generator_{record_};
    Digest first_{};
    Digest second_{};
    std::unique_ptr<std::uint8_t[]> buffer_;
};

// The derivation as the three DeriveKey operations run it.
template <typename Hash>
using PoolKeyDerivation = KeyDerivation<Hash, pool_detail::BufferedGenerator<pool_detail::PoolGenerator>>;

}  // namespace veilscript::derivation_detail
