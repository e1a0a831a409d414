#pragma once

// The two block implementations behind the public AES functions. Both read the same schedule
// and give the same bytes; aes.cpp decides which one runs.

#include <cstddef>
#include <cstdint>

#include "cipher/aes.h"

#if defined(__x86_64__) || defined(__i386__)
#define VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE 1
#else
#define VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE 0
#endif

namespace veilscript::aes_table {

void EncryptBlock(const AesKeySchedule& schedule, std::uint8_t* block);
void DecryptBlock(const AesKeySchedule& schedule, std::uint8_t* block);
// Round key words 1 to rounds - 1 through InvMixColumns, for the instructions' decryption.
std::uint32_t InvMixColumn(std::uint32_t column);

}  // namespace veilscript::aes_table

#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE
namespace veilscript::aes_instructions {

// Whether a processor whose CPUID leaf 1 reads leaf1Ecx can run this code; a function of the bits
// alone, so that the choice can be checked for processors unlike the one the tests run on.
bool SupportedBy(std::uint32_t leaf1Ecx);
bool Supported();
void EncryptBlock(const AesKeySchedule& schedule, std::uint8_t* block);
void DecryptBlock(const AesKeySchedule& schedule, std::uint8_t* block);
void CbcEncryptRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks,
                   std::size_t count);
void CbcDecryptRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks,
                   std::size_t count);

}  // namespace veilscript::aes_instructions
#endif
