// The generator's byte path. Each output byte is the SHA-1 of 132 bytes (counter, then pool),
// always three blocks with the same padding, so the blocks are laid out once per call and
// compressed directly; only the counter and one pool byte change between two output bytes.
#include <bit>
#include <cstring>

#include "hash/cpu_features.h"
#include "keys/pool_draw_kernels.h"
#include "keys/pool_draw_scheduled.h"

namespace veilscript::pool_detail {
namespace {

using namespace scheduled;

// Whole compressions, for a single byte on the portable path, where kept schedules would not
// pay off.
void DrawOneByte(RandomPool& record, std::uint8_t* out) {
    PoolMessage message(record);
    std::uint32_t counter = record.counter;
    std::uint32_t state[5];
    std::memcpy(state, kSha1Initial, sizeof state);
    Sha1CompressBlocks(state, message.blocks, kBlockCount);
    *out = message.Fold(counter, DigestByte(state, 0), DigestByte(state, 1));
    message.StoreInto(record, counter, state);
}

template <typename Draws>
void DrawWith(RandomPool& record, std::uint8_t* out, std::size_t count) {
    Draws draws(record);
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = draws.Next(n + 1 < count);
    }
    draws.StoreInto(record);
}

}  // namespace

void DrawBytes(RandomPool& record, std::uint8_t* out, std::size_t count) {
    if (count == 0) {
        return;
    }
#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
    if (ShaExtensionsActive()) {
        DrawBytesShaExtensions(record, out, count);
        return;
    }
#endif
    // Kept schedules pay off from the second byte of a call on.
    if (count == 1) {
        DrawOneByte(record, out);
    } else {
        DrawWith<ScheduledDraws>(record, out, count);
    }
}

}  // namespace veilscript::pool_detail
