#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

// Two independent one-block SHA-1 compressions run side by side. A single compression is one
// long chain of dependent steps, so a second, unrelated chain fits into the waiting time almost
// for free. Uses the SHA extensions whenever Sha1CompressBlocks does; same results either way.
// Lane A compresses countA ≥ 1 consecutive blocks, lane B one block beside A's first.
void Sha1CompressTwoLanes(std::uint32_t stateA[5], const std::uint8_t* blocksA, std::size_t countA,
                          std::uint32_t stateB[5], const std::uint8_t* blockB);

}  // namespace veilscript
