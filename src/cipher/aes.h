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
    // Private to the engine: for decryption schedules, the round keys in the form the AES
    // instructions' decryption needs (keys 1 to rounds - 1 passed through InvMixColumns).
    alignas(16) std::uint8_t instructionDecryptionKeys[240];
};

// Key lengths other than 16, 24 and 32 are not rejected: the key counts as keyLength div 4
// words, raised to 4 or lowered to 8, zero-padded when short.
void AesExpandKey(const std::uint8_t* key, std::int32_t keyLength, AesKeySchedule& schedule,
                  std::uint8_t direction);
void AesProcessBlock(const AesKeySchedule& schedule, std::uint8_t* block);
// Encrypt: block := E(block XOR chain). Decrypt: block := D(block) XOR chain. chain is only read.
void AesCbcStep(const AesKeySchedule& schedule, const std::uint8_t* chain, std::uint8_t* block);

// The same as count AesCbcStep calls over consecutive blocks with the chain carried along
// (chain ends as the last ciphertext block); lets decryption run several blocks at once.
void AesCbcRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks, std::size_t count);

// The engine uses the processor's AES instructions when it has them, unless the environment
// variable VEILSCRIPT_DISABLE_AES_INSTRUCTIONS is set to 1. Both paths give the same bytes; the
// switch exists so that tests and benchmarks can run the lookup-table code on any machine.
void SetAesInstructionsEnabled(bool enabled);  // enabling has no effect without processor support
bool AesInstructionsActive();

}  // namespace veilscript
