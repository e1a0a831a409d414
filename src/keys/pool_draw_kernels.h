#pragma once

// The generator's byte path written for one processor's instructions, in files of their own so
// that builds for other processors leave them out.

#include <cstddef>
#include <cstdint>

#include "hash/compress.h"
#include "keys/random_pool.h"

namespace veilscript::pool_detail {

#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
// count ≥ 1 successive output bytes on the SHA extensions; only when the processor has them.
void DrawBytesShaExtensions(RandomPool& record, std::uint8_t* out, std::size_t count);
#endif

}  // namespace veilscript::pool_detail
