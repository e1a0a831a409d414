// The envelope's AES-CBC beside OpenSSL's EVP AES-CBC on the same 1 MiB, and the Blowfish
// envelope's throughput. Encryption is measured twice: end to end (a fresh IV costs a snapshot
// and some 65,000 generator bytes per call) and with a given IV, which isolates the block path.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "cipher/aes.h"
#include "cipher/cbc_envelope.h"
#include "cipher/cbc_envelope_given_iv.h"
#include "cipher/iv_bytes.h"

namespace {

using namespace veilscript;

// A multiple of both block sizes, 16 bytes for AES and 8 for Blowfish, so the OpenSSL peer can
// process it without padding.
constexpr std::size_t kDataSize = 1 << 20;

// Each purpose has its own seed (data 1, key 2, IVs 3 to 5, stirring seed 6), so the inputs differ
// from one another yet repeat from run to run.
std::string RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(engine());
    }
    return bytes;
}

// The pointer refers to the string's own storage, so the string must outlive its use. Data() and
// Key() are static, and the IV and seed strings are locals declared before the loops that use
// them.
const std::uint8_t* U8(const std::string& bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

const std::string& Data() {
    static const std::string data = RandomBytes(kDataSize, 1);
    return data;
}

// 48 bytes cover the longest key used here. Blowfish is given the whole length, while AES takes
// the first 16 or 32 bytes, so our AES and OpenSSL's run under the same key.
const std::string& Key() {
    static const std::string key = RandomBytes(48, 2);
    return key;
}

// Callers pass the plaintext size for decryption too, not the envelope's, so the rates of both
// directions compare directly.
void SetThroughput(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Argument 0: key bits; argument 1: 1 for the processor's AES instructions, 0 for the tables.
void PickAesPath(benchmark::State& state) {
    // The choice stays in force after the benchmark ends, so each of our AES benchmarks must call
    // this before its first cipher call.
    SetAesInstructionsEnabled(state.range(1) == 1);
    if (state.range(1) == 1 && !AesInstructionsActive()) {
        // Callers need no check of their own: the library runs a skipped benchmark's loop zero
        // times, so only the setup after this call still executes.
        state.SkipWithError("no AES instructions on this processor");
    }
}

void BM_EnvelopeAesEncrypt(benchmark::State& state) {
    PickAesPath(state);
    const auto keyLength = static_cast<std::int32_t>(state.range(0) / 8);
    for (auto _ : state) {
        // The last argument is the direction, 1 to encrypt and 0 to decrypt. No IV is passed, so
        // the cost of making one is part of this figure.
        benchmark::DoNotOptimize(AesCbcString(Data(), U8(Key()), keyLength, 1));
    }
    SetThroughput(state, kDataSize);
}

void BM_EnvelopeAesEncryptGivenIv(benchmark::State& state) {
    PickAesPath(state);
    const auto keyLength = static_cast<std::int32_t>(state.range(0) / 8);
    // One IV serves all iterations and is made before the loop. The gap between this figure and
    // the end-to-end one is therefore the price of a fresh IV.
    const std::string iv = RandomBytes(16, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AesCbcEncryptWithIv(Data(), U8(Key()), keyLength, U8(iv)));
    }
    SetThroughput(state, kDataSize);
}

void BM_EnvelopeAesDecrypt(benchmark::State& state) {
    PickAesPath(state);
    const auto keyLength = static_cast<std::int32_t>(state.range(0) / 8);
    // The envelope is built once, with the same key and on the same path, so only its decryption
    // is timed.
    const std::string envelope = AesCbcString(Data(), U8(Key()), keyLength, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AesCbcString(envelope, U8(Key()), keyLength, 0));
    }
    SetThroughput(state, kDataSize);
}

void OpenSslAesCbc(benchmark::State& state, int encrypt) {
    const EVP_CIPHER* type = state.range(0) == 128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    const std::string iv = RandomBytes(16, 4);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    std::string out(kDataSize + 16, '\0');
    for (auto _ : state) {
        int written = 0;
        // Initialising in each iteration repeats the key setup and restarts the chain from the IV,
        // as our calls also start from the raw key each time.
        EVP_CipherInit_ex(context.get(), type, nullptr, U8(Key()), U8(iv), encrypt);
        EVP_CIPHER_CTX_set_padding(context.get(), 0);
        // Both directions are fed the same random bytes. They are no real ciphertext for
        // decryption, but CBC does the same work on any whole blocks, and with padding off nothing
        // checks the result.
        EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written, U8(Data()),
                         static_cast<int>(kDataSize));
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state, kDataSize);
}

void BM_EnvelopePeerOpenSslEncrypt(benchmark::State& state) { OpenSslAesCbc(state, 1); }
void BM_EnvelopePeerOpenSslDecrypt(benchmark::State& state) { OpenSslAesCbc(state, 0); }

void BM_EnvelopeBlowfishEncrypt(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(BlowfishCbcString(Data(), U8(Key()), 48, 1));
    }
    SetThroughput(state, kDataSize);
}

void BM_EnvelopeBlowfishEncryptGivenIv(benchmark::State& state) {
    // A CBC IV is one cipher block long, and Blowfish's block is 8 bytes where AES has 16.
    const std::string iv = RandomBytes(8, 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BlowfishCbcEncryptWithIv(Data(), U8(Key()), 48, U8(iv)));
    }
    SetThroughput(state, kDataSize);
}

void BM_EnvelopeBlowfishDecrypt(benchmark::State& state) {
    // As with AES, the envelope is prepared outside the loop so that encryption and its IV stay
    // out of the decryption figure.
    const std::string envelope = BlowfishCbcString(Data(), U8(Key()), 48, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BlowfishCbcString(envelope, U8(Key()), 48, 0));
    }
    SetThroughput(state, kDataSize);
}

void BM_StirIvBytes(benchmark::State& state) {
    // The argument is the IV length in bytes: 16 selects the AES kind and any other value
    // Blowfish, registered here as 8.
    const IvKind kind = state.range(0) == 16 ? IvKind::Aes : IvKind::Blowfish;
    // Sized for the longer of the two IVs, so one buffer serves both kinds.
    std::uint8_t iv[16];
    for (auto _ : state) {
        StirIvBytes(kind, iv);
        benchmark::DoNotOptimize(iv);
    }
}

void BM_StirIvBytesFromSeed(benchmark::State& state) {
    const IvKind kind = state.range(0) == 16 ? IvKind::Aes : IvKind::Blowfish;
    // The seed is fixed and made before the loop, so each iteration repeats the same stirring.
    // Comparing with BM_StirIvBytes, which is given no seed, shows what obtaining one adds.
    const std::string seed = RandomBytes(kIvSeedSize, 6);
    std::uint8_t iv[16];
    for (auto _ : state) {
        StirIvBytesFromSeed(kind, U8(seed), iv);
        benchmark::DoNotOptimize(iv);
    }
}

// Shared by our three AES benchmarks so that they cover the same four runs: 128 and 256 bits, each
// with the instructions and then with the tables.
void AesArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"bits", "instructions"});
    for (const int bits : {128, 256}) {
        for (const int instructions : {1, 0}) {
            benchmark->Args({bits, instructions});
        }
    }
    benchmark->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_EnvelopeAesEncryptGivenIv)->Apply(AesArguments);
BENCHMARK(BM_EnvelopeAesDecrypt)->Apply(AesArguments);
BENCHMARK(BM_EnvelopeAesEncrypt)->Apply(AesArguments);
BENCHMARK(BM_EnvelopePeerOpenSslEncrypt)->ArgName("bits")->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopePeerOpenSslDecrypt)->ArgName("bits")->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeBlowfishEncryptGivenIv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeBlowfishDecrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeBlowfishEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StirIvBytesFromSeed)->ArgName("ivbytes")->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StirIvBytes)->ArgName("ivbytes")->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);
