#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

// FIPS-197 AES. The same round keys serve both directions; direction 1 encrypts,
// every other value decrypts.
struct AesKeySchedule {
    std::uint8_t direction;
    std::int32_t rounds;
    alignas(16) std::uint8_t roundKeys[240];
};

void AesExpandKey(const std::uint8_t* key, std::int32_t keyLength, AesKeySchedule& schedule,
                  std::uint8_t direction);
void AesProcessBlock(const AesKeySchedule& schedule, std::uint8_t* block);
// Encrypt: block := E(block XOR chain). Decrypt: block := D(block) XOR chain. chain is only read.
void AesCbcStep(const AesKeySchedule& schedule, const std::uint8_t* chain, std::uint8_t* block);

// The same as count AesCbcStep calls over consecutive blocks with the chain carried along
// (chain ends as the last ciphertext block); lets decryption run several blocks at once.
void AesCbcRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks, std::size_t count);

}  // namespace veilscript
