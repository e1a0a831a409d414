// AES-CBC over 1 MiB: our run of CBC steps beside OpenSSL's EVP AES-CBC on the same data.
// Arguments: key bits, and whether the AES instructions are allowed (1) or the lookup tables run (0).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "cipher/aes.h"

namespace {

// 1 MiB is 65,536 whole 16-byte blocks, so the CBC run has no remainder to handle and OpenSSL can
// work with padding switched off.
constexpr std::size_t kDataSize = 1 << 20;

// A fixed seed makes every run repeatable and gives both contestants the same key (seed 1) and the
// same data (seed 2). Each byte keeps the low 8 bits of one generator draw.
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

void OurCbc(benchmark::State& state, std::uint8_t direction) {
    const auto keyBytes = static_cast<std::int32_t>(state.range(0) / 8);
    veilscript::SetAesInstructionsEnabled(state.range(1) != 0);
    // The setting is only a request, so the active path is read back. Without this check a
    // processor lacking the instructions would report another path's speed under the
    // "instructions" argument.
    if ((state.range(1) != 0) != veilscript::AesInstructionsActive()) {
        state.SkipWithError("no AES instructions on this processor");
        return;
    }
    const auto key = RandomBytes(static_cast<std::size_t>(keyBytes), 1);
    auto data = RandomBytes(kDataSize, 2);
    for (auto _ : state) {
        // The key is expanded inside the timed loop because the OpenSSL side also sets up its key
        // in each iteration.
        veilscript::AesKeySchedule schedule;
        veilscript::AesExpandKey(key.data(), keyBytes, schedule, direction);
        // The chaining value starts from zero each time, matching the all-zero IV given to
        // OpenSSL.
        std::uint8_t chain[16] = {};
        veilscript::AesCbcRun(schedule, chain, data.data(), kDataSize / 16);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
    // Without this, a run with argument 0 would leave the lookup tables selected for whatever is
    // measured next.
    veilscript::SetAesInstructionsEnabled(true);
}

void OpenSslCbc(benchmark::State& state, int encrypt) {
    const auto keyBytes = static_cast<std::size_t>(state.range(0) / 8);
    // Any length other than 16 bytes selects AES-256, so registering 192 bits would pair a 24-byte
    // key with a cipher that reads 32.
    const EVP_CIPHER* cipher = keyBytes == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    const auto key = RandomBytes(keyBytes, 1);
    const auto input = RandomBytes(kDataSize, 2);
    std::vector<std::uint8_t> output(kDataSize + 16);
    const std::uint8_t iv[16] = {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    for (auto _ : state) {
        int written = 0;
        EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv, encrypt);
        // With padding on, decryption holds back the last block until a final call, which this
        // loop doesn't make. With it off, the update call delivers all 65,536 blocks.
        EVP_CIPHER_CTX_set_padding(context.get(), 0);
        EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(kDataSize));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void BM_AesCbcEncrypt(benchmark::State& state) { OurCbc(state, 1); }
void BM_AesCbcDecrypt(benchmark::State& state) { OurCbc(state, 0); }
void BM_OpenSslAesCbcEncrypt(benchmark::State& state) { OpenSslCbc(state, 1); }
void BM_OpenSslAesCbcDecrypt(benchmark::State& state) { OpenSslCbc(state, 0); }

}  // namespace

BENCHMARK(BM_AesCbcEncrypt)->ArgNames({"bits", "instructions"})->ArgsProduct({{128, 256}, {1, 0}});
BENCHMARK(BM_OpenSslAesCbcEncrypt)->ArgName("bits")->Arg(128)->Arg(256);
BENCHMARK(BM_AesCbcDecrypt)->ArgNames({"bits", "instructions"})->ArgsProduct({{128, 256}, {1, 0}});
BENCHMARK(BM_OpenSslAesCbcDecrypt)->ArgName("bits")->Arg(128)->Arg(256);
