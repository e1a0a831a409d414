#pragma once

#include <cstdint>

namespace veilscript {

// Blowfish-shaped engine whose block operation differs from standard Blowfish (see the
// implementation); codes written by earlier copies depend on that difference.
struct BlowfishContext {
    std::uint32_t P[18];
    std::uint32_t S[4][256];
};

void BlowfishSetKey(const std::uint8_t* key, std::int32_t keyLength, BlowfishContext& context);
void BlowfishProcessBlock(const BlowfishContext& context, std::uint8_t* block, std::uint8_t direction);
void BlowfishCbcStep(const BlowfishContext& context, const std::uint8_t* chain, std::uint8_t* block,
                     std::uint8_t direction);

// The published Blowfish initial values (hexadecimal digits of pi), copied by BlowfishSetKey.
extern const std::uint32_t kBlowfishInitialP[18];
extern const std::uint32_t kBlowfishInitialS[4][256];

}  // namespace veilscript
