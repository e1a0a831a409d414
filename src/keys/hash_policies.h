/*
 * Adapts three hash implementations to one static interface, so that KeyDerivation can take the
 * hash as a template argument. The structs hold no state: the caller owns the Context and calls
 * Init, then Update for each piece of input, then Final.
 */
#pragma once

// Our own hashes in the shape the derivation steps expect.

#include <cstddef>
#include <cstdint>

#include "hash/md5.h"
#include "hash/sha256.h"
#include "hash/sha384.h"

namespace veilscript::derivation_detail {

struct Md5Hash {
    using Context = Md5Context;
    // Scales the derivation's work too: 16 here means a 16384-byte buffer and 131072 final passes.
    static constexpr std::size_t kDigestSize = kMd5DigestSize;
    static void Init(Context& context) { Md5Init(context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        Md5Update(context, data, static_cast<std::int32_t>(count));
    }
    static void Final(Context& context, std::uint8_t* digest) { Md5Final(context, digest); }
    // FinalLoop finds this member through a requires expression and otherwise runs its own loop,
    // so both must agree: each pass hashes the value followed by its number, from 1 up, as four
    // bytes, least significant first.
    static void ChainPasses(std::uint8_t* value, std::uint32_t passes) { Md5ChainPasses(value, passes); }
};

struct Sha256Hash {
    using Context = Sha256Context;
    static constexpr std::size_t kDigestSize = kSha256DigestSize;
    static void Init(Context& context) { Sha256Init(context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        Sha256Update(context, data, static_cast<std::uint32_t>(count));
    }
    static void Final(Context& context, std::uint8_t* digest) { Sha256Final(context, digest); }
    static void ChainPasses(std::uint8_t* value, std::uint32_t passes) { Sha256ChainPasses(value, passes); }
};

struct Sha384Hash {
    using Context = Sha384Context;
    // At 48 the buffer grows to 49152 bytes.
    static constexpr std::size_t kDigestSize = kSha384DigestSize;
    static void Init(Context& context) { Sha384Init(context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        Sha384Update(context, data, static_cast<std::uint32_t>(count));
    }
    static void Final(Context& context, std::uint8_t* digest) { Sha384Final(context, digest); }
    static void ChainPasses(std::uint8_t* value, std::uint32_t passes) { Sha384ChainPasses(value, passes); }
};

}  // namespace veilscript::derivation_detail
