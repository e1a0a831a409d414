#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/byte_order.h"
#include "hash/secure_zero.h"

// The buffering shared by the three SHA states. Their records differ only in word size, block
// size and the width of the length field, so one template serves all three. Whole blocks are
// compressed straight from the caller's bytes; only a partial block is ever copied, which keeps
// the buffer all zero beyond the fill index without extra clearing.
namespace veilscript::hash_detail {

inline void AddBitLength(std::uint32_t& high, std::uint32_t& low, std::uint32_t byteCount) {
    const std::uint64_t total = ((std::uint64_t{high} << 32) | low) + (std::uint64_t{byteCount} << 3);
    high = static_cast<std::uint32_t>(total >> 32);
    low = static_cast<std::uint32_t>(total);
}

inline void AddBitLength(std::uint64_t& high, std::uint64_t& low, std::uint32_t byteCount) {
    const std::uint64_t before = low;
    low += std::uint64_t{byteCount} << 3;
    high += low < before ? 1 : 0;
}

inline void StoreBitLength(std::uint8_t* end, std::uint32_t high, std::uint32_t low) {
    StoreBigEndian32(end - 8, high);
    StoreBigEndian32(end - 4, low);
}

inline void StoreBitLength(std::uint8_t* end, std::uint64_t high, std::uint64_t low) {
    StoreBigEndian64(end - 16, high);
    StoreBigEndian64(end - 8, low);
}

// Compresses the buffer and clears it, so that the zero fill holds again afterwards.
template <typename Context, typename Compress>
inline void CompressBuffer(Context& context, Compress compress) {
    compress(context.h, context.buffer, 1);
    SecureZeroSmall(context.buffer);
}

template <typename Context, typename Compress>
inline void UpdateBlocks(Context& context, const std::uint8_t* data, std::uint32_t count, Compress compress) {
    constexpr std::uint32_t kBlockSize = sizeof context.buffer;
    if (count == 0) {
        return;  // data may then be null
    }
    AddBitLength(context.lengthHigh, context.lengthLow, count);

    std::uint32_t fill = context.fillIndex;
    if (fill != 0) {
        const std::uint32_t room = kBlockSize - fill;
        if (count < room) {
            std::memcpy(context.buffer + fill, data, count);
            context.fillIndex = fill + count;
            return;
        }
        std::memcpy(context.buffer + fill, data, room);
        CompressBuffer(context, compress);
        data += room;
        count -= room;
    }

    const std::size_t wholeBlocks = count / kBlockSize;
    if (wholeBlocks != 0) {
        compress(context.h, data, wholeBlocks);
        data += wholeBlocks * kBlockSize;
        count -= static_cast<std::uint32_t>(wholeBlocks * kBlockSize);
    }
    std::memcpy(context.buffer, data, count);
    context.fillIndex = count;
}

// Pads, compresses the last block(s), writes the chaining words big-endian and wipes the state.
template <std::size_t kDigestWords, typename Context, typename Compress>
inline void FinalBlocks(Context& context, std::uint8_t* digest, Compress compress) {
    constexpr std::uint32_t kBlockSize = sizeof context.buffer;
    constexpr std::uint32_t kLengthBytes = 2 * sizeof context.lengthLow;

    context.buffer[context.fillIndex] = 0x80;
    if (context.fillIndex >= kBlockSize - kLengthBytes) {
        CompressBuffer(context, compress);
    }
    StoreBitLength(context.buffer + kBlockSize, context.lengthHigh, context.lengthLow);
    compress(context.h, context.buffer, 1);  // the buffer goes with the whole state below

    for (std::size_t i = 0; i < kDigestWords; ++i) {
        if constexpr (sizeof context.h[0] == 8) {
            StoreBigEndian64(digest + 8 * i, context.h[i]);
        } else {
            StoreBigEndian32(digest + 4 * i, context.h[i]);
        }
    }
    SecureZeroSmall(context);
}

}  // namespace veilscript::hash_detail
