// AES through the processor's AES instructions. Every function that uses them carries its own
// target attribute, so the rest of the program is built for the baseline processor and this code
// only runs after aes.cpp has seen the instructions in CPUID.

#include "cipher/aes_internal.h"

#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE

#include <cpuid.h>
#include <immintrin.h>

#define VEILSCRIPT_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace veilscript::aes_instructions {
namespace {

// Decryption is throughput-bound, so this many independent blocks are kept in flight.
constexpr std::size_t kParallelBlocks = 8;

VEILSCRIPT_AES_TARGET inline __m128i LoadBlock(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

VEILSCRIPT_AES_TARGET inline void StoreBlock(__m128i block, std::uint8_t* bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), block);
}

VEILSCRIPT_AES_TARGET inline __m128i LoadKey(const std::uint8_t* keys, int round) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(keys + 16 * round));
}

// The round count is a template argument so that the whole key set is loaded into registers once
// per run and the round loops unroll completely.
template <int Rounds>
struct KeySet {
    __m128i key[Rounds + 1];
};

template <int Rounds>
VEILSCRIPT_AES_TARGET inline KeySet<Rounds> LoadKeys(const std::uint8_t* keys) {
    KeySet<Rounds> set;
#pragma GCC unroll 16
    for (int round = 0; round <= Rounds; ++round) set.key[round] = LoadKey(keys, round);
    return set;
}

// Expects the block already XORed with round key 0.
template <int Rounds>
VEILSCRIPT_AES_TARGET inline __m128i EncryptRounds(const KeySet<Rounds>& keys, __m128i x) {
#pragma GCC unroll 16
    for (int round = 1; round < Rounds; ++round) x = _mm_aesenc_si128(x, keys.key[round]);
    return _mm_aesenclast_si128(x, keys.key[Rounds]);
}

// CBC encryption is a chain: each block waits for the one before, so only the latency of the
// rounds counts. The data block meets round key 0 off that chain, leaving one XOR on it.
template <int Rounds>
VEILSCRIPT_AES_TARGET void CbcEncrypt(const AesKeySchedule& schedule, std::uint8_t* chain,
                                      std::uint8_t* blocks, std::size_t count) {
    const KeySet<Rounds> keys = LoadKeys<Rounds>(schedule.roundKeys);
    __m128i previous = LoadBlock(chain);
    for (std::size_t i = 0; i < count; ++i, blocks += 16) {
        const __m128i whitened = _mm_xor_si128(LoadBlock(blocks), keys.key[0]);
        previous = EncryptRounds<Rounds>(keys, _mm_xor_si128(whitened, previous));
        StoreBlock(previous, blocks);
    }
    StoreBlock(previous, chain);
}

template <int Rounds>
VEILSCRIPT_AES_TARGET inline __m128i DecryptOne(const KeySet<Rounds>& keys, __m128i x) {
    x = _mm_xor_si128(x, keys.key[Rounds]);
#pragma GCC unroll 16
    for (int round = Rounds - 1; round >= 1; --round) x = _mm_aesdec_si128(x, keys.key[round]);
    return _mm_aesdeclast_si128(x, keys.key[0]);
}

// Several blocks at once. The plaintexts are stored from the last block back to the first, so
// every ciphertext block needed as a chaining value is still in place when it is read.
template <int Rounds>
VEILSCRIPT_AES_TARGET inline void DecryptGroup(const std::uint8_t* keyBytes, const std::uint8_t* chain,
                                               std::uint8_t* blocks) {
    __m128i x[kParallelBlocks];
    const __m128i last = LoadKey(keyBytes, Rounds);
#pragma GCC unroll 8
    for (std::size_t b = 0; b < kParallelBlocks; ++b) x[b] = _mm_xor_si128(LoadBlock(blocks + 16 * b), last);
#pragma GCC unroll 16
    for (int round = Rounds - 1; round >= 1; --round) {
        const __m128i key = LoadKey(keyBytes, round);
#pragma GCC unroll 8
        for (std::size_t b = 0; b < kParallelBlocks; ++b) x[b] = _mm_aesdec_si128(x[b], key);
    }
    const __m128i first = LoadKey(keyBytes, 0);
#pragma GCC unroll 8
    for (std::size_t b = kParallelBlocks - 1; b >= 1; --b) {
        const __m128i plain = _mm_aesdeclast_si128(x[b], first);
        StoreBlock(_mm_xor_si128(plain, LoadBlock(blocks + 16 * (b - 1))), blocks + 16 * b);
    }
    StoreBlock(_mm_xor_si128(_mm_aesdeclast_si128(x[0], first), LoadBlock(chain)), blocks);
}

template <int Rounds>
VEILSCRIPT_AES_TARGET void CbcDecrypt(const AesKeySchedule& schedule, std::uint8_t* chain,
                                      std::uint8_t* blocks, std::size_t count) {
    const std::uint8_t* keyBytes = schedule.instructionDecryptionKeys;
    std::size_t i = 0;
    for (; i + kParallelBlocks <= count; i += kParallelBlocks, blocks += 16 * kParallelBlocks) {
        const __m128i nextChain = LoadBlock(blocks + 16 * (kParallelBlocks - 1));
        DecryptGroup<Rounds>(keyBytes, chain, blocks);
        StoreBlock(nextChain, chain);
    }
    if (i == count) return;
    const KeySet<Rounds> keys = LoadKeys<Rounds>(keyBytes);
    __m128i previous = LoadBlock(chain);
    for (; i < count; ++i, blocks += 16) {
        const __m128i cipher = LoadBlock(blocks);
        StoreBlock(_mm_xor_si128(DecryptOne<Rounds>(keys, cipher), previous), blocks);
        previous = cipher;
    }
    StoreBlock(previous, chain);
}

template <template <int> class Operation, typename... Arguments>
void WithRounds(int rounds, Arguments&&... arguments) {
    switch (rounds) {
        case 10:
            return Operation<10>::Run(arguments...);
        case 11:
            return Operation<11>::Run(arguments...);
        case 12:
            return Operation<12>::Run(arguments...);
        case 13:
            return Operation<13>::Run(arguments...);
        default:
            return Operation<14>::Run(arguments...);
    }
}

template <int Rounds>
struct EncryptRun {
    static void Run(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks,
                    std::size_t count) {
        CbcEncrypt<Rounds>(schedule, chain, blocks, count);
    }
};

template <int Rounds>
struct DecryptRun {
    static void Run(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks,
                    std::size_t count) {
        CbcDecrypt<Rounds>(schedule, chain, blocks, count);
    }
};

// Single blocks load their keys as they go: one block gains nothing from a register set.
VEILSCRIPT_AES_TARGET void EncryptSingle(const AesKeySchedule& schedule, std::uint8_t* block) {
    const std::uint8_t* keys = schedule.roundKeys;
    __m128i x = _mm_xor_si128(LoadBlock(block), LoadKey(keys, 0));
    for (int round = 1; round < schedule.rounds; ++round) x = _mm_aesenc_si128(x, LoadKey(keys, round));
    StoreBlock(_mm_aesenclast_si128(x, LoadKey(keys, schedule.rounds)), block);
}

VEILSCRIPT_AES_TARGET void DecryptSingle(const AesKeySchedule& schedule, std::uint8_t* block) {
    const std::uint8_t* keys = schedule.instructionDecryptionKeys;
    __m128i x = _mm_xor_si128(LoadBlock(block), LoadKey(keys, schedule.rounds));
    for (int round = schedule.rounds - 1; round >= 1; --round) x = _mm_aesdec_si128(x, LoadKey(keys, round));
    StoreBlock(_mm_aesdeclast_si128(x, LoadKey(keys, 0)), block);
}

}  // namespace

bool SupportedBy(std::uint32_t leaf1Ecx) { return (leaf1Ecx & bit_AES) != 0 && (leaf1Ecx & bit_SSE4_1) != 0; }

bool Supported() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return SupportedBy(ecx);
}

void EncryptBlock(const AesKeySchedule& schedule, std::uint8_t* block) { EncryptSingle(schedule, block); }

void DecryptBlock(const AesKeySchedule& schedule, std::uint8_t* block) { DecryptSingle(schedule, block); }

void CbcEncryptRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks,
                   std::size_t count) {
    WithRounds<EncryptRun>(schedule.rounds, schedule, chain, blocks, count);
}

void CbcDecryptRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks,
                   std::size_t count) {
    WithRounds<DecryptRun>(schedule.rounds, schedule, chain, blocks, count);
}

}  // namespace veilscript::aes_instructions

#endif
