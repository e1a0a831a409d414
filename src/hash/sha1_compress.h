#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

// Raw SHA-1 compression of whole 64-byte blocks into the chaining values, through the same
// run-time choice (SHA extensions or portable code) as Sha1Update. For callers that lay out
// their own blocks, such as the generator's byte path.
void Sha1CompressBlocks(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);

}  // namespace veilscript
