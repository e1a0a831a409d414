#include "hash/cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hash/compress.h"

#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
#include <cpuid.h>
#endif

namespace veilscript {
namespace hash_detail {
namespace {

constexpr ShaPaths kPortablePaths{Sha1CompressPortable, Sha256CompressPortable, Sha512CompressPortable, false,
                                  false};
#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
// The SHA extensions and AVX2 come independently of each other, hence every combination.
constexpr ShaPaths kExtensionPaths{Sha1CompressShaExtensions, Sha256CompressShaExtensions,
                                   Sha512CompressPortable, true, false};
constexpr ShaPaths kVectorPaths{Sha1CompressPortable, Sha256CompressPortable, Sha512CompressAvx2, false,
                                true};
constexpr ShaPaths kExtensionAndVectorPaths{Sha1CompressShaExtensions, Sha256CompressShaExtensions,
                                            Sha512CompressAvx2, true, true};
#endif

// Written by the choice, read by every compression; the records pointed to never change.
std::atomic<const ShaPaths*> activePaths{nullptr};

const ShaPaths& BestPaths() { return PathsFor(ReadProcessorFeatureWords()); }

bool DisabledByEnvironment() {
    const char* value = std::getenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    // Only the exact text "1" disables the fast paths; "0", "true" or an unset variable leaves
    // them available.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

const ShaPaths& ChooseOnFirstUse() {
    const ShaPaths* paths = activePaths.load(std::memory_order_acquire);
    if (paths == nullptr) {
        // Two threads may both get here; they make the same choice.
        paths = DisabledByEnvironment() ? &kPortablePaths : &BestPaths();
        activePaths.store(paths, std::memory_order_release);
    }
    return *paths;
}

}  // namespace

ProcessorFeatureWords ReadProcessorFeatureWords() {
    ProcessorFeatureWords words;
#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
    constexpr unsigned kOsxsave = 1u << 27;  // leaf 1, ECX: XGETBV may be used
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return words;
    }
    words.leaf1Ecx = ecx;
    if ((ecx & kOsxsave) != 0) {
        unsigned xcr0High = 0;
        __asm__("xgetbv" : "=a"(words.xcr0Low), "=d"(xcr0High) : "c"(0));
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        words.leaf7Ebx = ebx;
    }
#endif
    return words;
}

bool HasShaExtensions(const ProcessorFeatureWords& words) {
    constexpr std::uint32_t kSsse3 = 1u << 9;   // leaf 1, ECX
    constexpr std::uint32_t kSse41 = 1u << 19;  // leaf 1, ECX
    constexpr std::uint32_t kSha = 1u << 29;    // leaf 7 subleaf 0, EBX
    return (words.leaf1Ecx & (kSsse3 | kSse41)) == (kSsse3 | kSse41) && (words.leaf7Ebx & kSha) != 0;
}

bool HasAvx2Bmi2(const ProcessorFeatureWords& words) {
    constexpr std::uint32_t kOsxsave = 1u << 27;    // leaf 1, ECX
    constexpr std::uint32_t kAvx = 1u << 28;        // leaf 1, ECX
    constexpr std::uint32_t kBmi1 = 1u << 3;        // leaf 7 subleaf 0, EBX
    constexpr std::uint32_t kAvx2 = 1u << 5;        // leaf 7 subleaf 0, EBX
    constexpr std::uint32_t kBmi2 = 1u << 8;        // leaf 7 subleaf 0, EBX
    constexpr std::uint32_t kSseAndAvxState = 0x6;  // XCR0 bits the system must enable
    constexpr std::uint32_t kNeeded = kBmi1 | kAvx2 | kBmi2;
    return (words.leaf1Ecx & (kOsxsave | kAvx)) == (kOsxsave | kAvx) &&
           (words.xcr0Low & kSseAndAvxState) == kSseAndAvxState && (words.leaf7Ebx & kNeeded) == kNeeded;
}

const ShaPaths& PathsFor(const ProcessorFeatureWords& words) {
#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
    const bool extensions = HasShaExtensions(words);
    const bool vector = HasAvx2Bmi2(words);
    if (extensions) {
        return vector ? kExtensionAndVectorPaths : kExtensionPaths;
    }
    if (vector) {
        return kVectorPaths;
    }
#else
    static_cast<void>(words);
#endif
    return kPortablePaths;
}

bool ProcessorHasShaExtensions() { return HasShaExtensions(ReadProcessorFeatureWords()); }

bool ProcessorHasAvx2Bmi2() { return HasAvx2Bmi2(ReadProcessorFeatureWords()); }

void ResetShaPathChoice() { activePaths.store(nullptr, std::memory_order_release); }

Sha1CompressFn ActiveSha1Compress() { return ChooseOnFirstUse().sha1; }

Sha256CompressFn ActiveSha256Compress() { return ChooseOnFirstUse().sha256; }

Sha512CompressFn ActiveSha512Compress() { return ChooseOnFirstUse().sha512; }

}  // namespace hash_detail

void SetShaExtensionsEnabled(bool enabled) {
    using namespace hash_detail;
    activePaths.store(enabled ? &BestPaths() : &kPortablePaths, std::memory_order_release);
}

bool ShaExtensionsActive() { return hash_detail::ChooseOnFirstUse().extensions; }

bool Sha384VectorCodeActive() { return hash_detail::ChooseOnFirstUse().vector512; }

}  // namespace veilscript
