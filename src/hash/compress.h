#pragma once

#include <cstddef>
#include <cstdint>

// The block compressions behind the SHA states, and the run-time choice between them.
namespace veilscript::hash_detail {

using Sha1CompressFn = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
using Sha256CompressFn = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
using Sha512CompressFn = void (*)(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count);

void Sha1CompressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
void Sha256CompressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
void Sha512CompressPortable(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count);

#if defined(__x86_64__) || defined(__i386__)
#define VEILSCRIPT_HAS_SHA_EXTENSION_CODE 1
void Sha1CompressShaExtensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
void Sha256CompressShaExtensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
void Sha512CompressAvx2(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count);
// The closing loop of the 32-byte key derivation (see Sha256ChainPasses) on the SHA extensions.
void Sha256ChainPassesShaExtensions(std::uint8_t* value, std::uint32_t passes);
// The closing loop of the 48-byte key derivation (see Sha384ChainPasses) on AVX2 and BMI2.
void Sha384ChainPassesAvx2(std::uint8_t* value, std::uint32_t passes);
#endif

// Whether the processor can run the SHA extension code (the instructions and the SSE levels
// they come with).
bool ProcessorHasShaExtensions();

// Whether the processor (and the operating system, which must save the wide registers) can run
// the AVX2 and BMI2 code of the SHA-512 compression.
bool ProcessorHasAvx2Bmi2();

// Forgets the choice, so that the next hash chooses again, environment included. For tests.
void ResetShaPathChoice();

// The compression that Sha1Update, Sha1Final and Sha1CompressBlocks use at this moment.
Sha1CompressFn ActiveSha1Compress();
Sha256CompressFn ActiveSha256Compress();
Sha512CompressFn ActiveSha512Compress();

}  // namespace veilscript::hash_detail
