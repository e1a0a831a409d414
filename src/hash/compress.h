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

// The words of CPUID and XGETBV that the choice of path reads: leaf 1 ECX, leaf 7 subleaf 0 EBX
// (zero on a processor without leaf 7) and the low half of XCR0 (zero where the system does not
// offer XGETBV). The choice is a function of these alone, so that it can be checked for
// processors unlike the one the tests run on.
struct ProcessorFeatureWords {
    std::uint32_t leaf1Ecx = 0;
    std::uint32_t leaf7Ebx = 0;
    std::uint32_t xcr0Low = 0;
};

// This processor's words; all zero where no SHA extension code is built.
ProcessorFeatureWords ReadProcessorFeatureWords();

// Whether the SHA extension code can run (the instructions and the SSE levels they come with).
bool HasShaExtensions(const ProcessorFeatureWords& words);
// Whether the AVX2 and BMI2 code of the SHA-512 compression can run: the processor has them and
// the operating system saves the wide registers.
bool HasAvx2Bmi2(const ProcessorFeatureWords& words);

struct ShaPaths {
    Sha1CompressFn sha1;
    Sha256CompressFn sha256;
    Sha512CompressFn sha512;
    bool extensions;
    bool vector512;
};

// The compressions a processor with these words runs.
const ShaPaths& PathsFor(const ProcessorFeatureWords& words);

// The two above for this processor.
bool ProcessorHasShaExtensions();
bool ProcessorHasAvx2Bmi2();

// Forgets the choice, so that the next hash chooses again, environment included. For tests.
void ResetShaPathChoice();

// The compression that Sha1Update, Sha1Final and Sha1CompressBlocks use at this moment.
Sha1CompressFn ActiveSha1Compress();
Sha256CompressFn ActiveSha256Compress();
Sha512CompressFn ActiveSha512Compress();

}  // namespace veilscript::hash_detail
