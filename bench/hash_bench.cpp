// One hash of each function's typical message, shaped as its callers shape it: SHA-1 over a
// 4-byte counter and a 128-byte pool (the generator's byte), and SHA-256, SHA-384 and MD5 over a
// digest and a 4-byte pass number (the key derivation's final loop). Ours beside OpenSSL's
// low-level calls. The argument of ours picks the path: 1 the processor's extensions (SHA
// extensions for SHA-1 and SHA-256, AVX2 and BMI2 for SHA-384), 0 the portable code.
// For OpenSSL without its SHA extension code, run with OPENSSL_ia32cap=":~0x20000000".

#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>

#include "hash/cpu_features.h"
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "hash/sha384.h"

namespace {

// With the 4-byte counter the message is 132 bytes. SHA-1's marker byte and 8 length bytes bring
// it to 141, so each hash takes three 64-byte blocks.
constexpr std::size_t kPoolSize = 128;

// Requests a path, then reads back which one is active. On false the run is already marked as
// skipped and the caller must return without measuring.
bool UsePath(benchmark::State& state) {
    const bool extensions = state.range(0) != 0;
    veilscript::SetShaExtensionsEnabled(extensions);
    if (veilscript::ShaExtensionsActive() != extensions) {
        state.SkipWithError("no SHA extensions on this processor");
        return false;
    }
    return true;
}

// The switch is the same as in UsePath, but the check differs: a processor can have AVX2 and BMI2
// without the SHA extensions, so asking about those would give the wrong answer for SHA-384.
bool UseSha384Path(benchmark::State& state) {
    const bool vector = state.range(0) != 0;
    veilscript::SetShaExtensionsEnabled(vector);
    if (veilscript::Sha384VectorCodeActive() != vector) {
        state.SkipWithError("no AVX2 and BMI2 on this processor");
        return false;
    }
    return true;
}

void OursSha1(benchmark::State& state) {
    if (!UsePath(state)) {
        return;
    }
    std::uint8_t pool[kPoolSize] = {};
    std::uint32_t counter = 0;
    for (auto _ : state) {
        std::uint8_t digest[veilscript::kSha1DigestSize];
        // The counter is laid out low byte first whatever the machine's own byte order: 258
        // becomes 2, 1, 0, 0.
        const std::uint8_t counterBytes[4] = {
            static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
            static_cast<std::uint8_t>(counter >> 16), static_cast<std::uint8_t>(counter >> 24)};
        veilscript::Sha1Context context;
        veilscript::Sha1Init(context);
        veilscript::Sha1Update(context, counterBytes, 4);
        veilscript::Sha1Update(context, pool, kPoolSize);
        veilscript::Sha1Final(context, digest);
        // Feeding a digest byte back makes each hash depend on the one before, so the processor
        // can't overlap whole iterations. The position wraps at 128: counter 130 changes pool[2],
        // which is byte 6 of the next message.
        pool[counter % kPoolSize] ^= digest[0];
        ++counter;
        benchmark::DoNotOptimize(digest);
    }
    veilscript::SetShaExtensionsEnabled(true);
}

// Repeats the message layout and feedback of OursSha1 step by step, so the two figures differ only
// in the hash code. Keep both loops alike when changing either.
void OpenSslSha1(benchmark::State& state) {
    std::uint8_t pool[kPoolSize] = {};
    std::uint32_t counter = 0;
    for (auto _ : state) {
        std::uint8_t digest[SHA_DIGEST_LENGTH];
        const std::uint8_t counterBytes[4] = {
            static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
            static_cast<std::uint8_t>(counter >> 16), static_cast<std::uint8_t>(counter >> 24)};
        SHA_CTX context;
        SHA1_Init(&context);
        SHA1_Update(&context, counterBytes, 4);
        SHA1_Update(&context, pool, kPoolSize);
        SHA1_Final(digest, &context);
        pool[counter % kPoolSize] ^= digest[0];
        ++counter;
        benchmark::DoNotOptimize(digest);
    }
}

// The final loop of the key derivation: value := H(value, pass number).
template <typename Context, std::size_t kDigestSize, auto init, auto update, auto final>
void OursIterated(benchmark::State& state, bool (*choosePath)(benchmark::State&)) {
    // A null chooser means the hash has no path to pick, as with MD5.
    if (choosePath != nullptr && !choosePath(state)) {
        return;
    }
    std::uint8_t value[kDigestSize] = {};
    std::uint32_t pass = 0;
    for (auto _ : state) {
        ++pass;
        Context context;
        init(context);
        // Digest and pass number fit one block with their padding. For SHA-256 that is 32 + 4 + 1
        // + 8 = 45 of 64 bytes, for SHA-384 48 + 4 + 1 + 16 = 69 of 128, so each pass costs a
        // single compression.
        update(context, value, kDigestSize);
        // The pass number is hashed as it lies in memory, which on x86 is low byte first.
        update(context, reinterpret_cast<const std::uint8_t*>(&pass), 4);
        // The digest overwrites the value that the next pass hashes, so the passes form a serial
        // chain and the time per iteration is a latency, not an overlapped throughput.
        final(context, value);
        benchmark::DoNotOptimize(value);
    }
    veilscript::SetShaExtensionsEnabled(true);
}

// A template of its own is needed because OpenSSL's functions take the context by pointer and its
// final call expects the digest first.
template <typename Context, std::size_t kDigestSize, auto init, auto update, auto final>
void OpenSslIterated(benchmark::State& state) {
    std::uint8_t value[kDigestSize] = {};
    std::uint32_t pass = 0;
    for (auto _ : state) {
        ++pass;
        Context context;
        init(&context);
        update(&context, value, kDigestSize);
        update(&context, &pass, 4);
        final(value, &context);
        benchmark::DoNotOptimize(value);
    }
}

void OursSha256(benchmark::State& state) {
    OursIterated<veilscript::Sha256Context, 32, veilscript::Sha256Init, veilscript::Sha256Update,
                 veilscript::Sha256Final>(state, UsePath);
}
void OpenSslSha256(benchmark::State& state) {
    OpenSslIterated<SHA256_CTX, 32, SHA256_Init, SHA256_Update, SHA256_Final>(state);
}
void OursSha384(benchmark::State& state) {
    OursIterated<veilscript::Sha384Context, 48, veilscript::Sha384Init, veilscript::Sha384Update,
                 veilscript::Sha384Final>(state, UseSha384Path);
}
void OpenSslSha384(benchmark::State& state) {
    // OpenSSL has no separate SHA-384 context: the hash is SHA-512 with other starting values and
    // a shortened digest, so it shares SHA512_CTX.
    OpenSslIterated<SHA512_CTX, 48, SHA384_Init, SHA384_Update, SHA384_Final>(state);
}
void OursMd5(benchmark::State& state) {
    OursIterated<veilscript::Md5Context, 16, veilscript::Md5Init, veilscript::Md5Update,
                 veilscript::Md5Final>(state, nullptr);
}
void OpenSslMd5(benchmark::State& state) {
    OpenSslIterated<MD5_CTX, 16, MD5_Init, MD5_Update, MD5_Final>(state);
}

}  // namespace

// The names carry the message size, digest or pool plus 4 bytes, and put ours next to OpenSSL's
// for each hash.
BENCHMARK(OursSha1)->Name("Sha1/132B/ours")->Arg(1)->Arg(0);
BENCHMARK(OpenSslSha1)->Name("Sha1/132B/openssl");
BENCHMARK(OursSha256)->Name("Sha256/36B/ours")->Arg(1)->Arg(0);
BENCHMARK(OpenSslSha256)->Name("Sha256/36B/openssl");
BENCHMARK(OursSha384)->Name("Sha384/52B/ours")->Arg(1)->Arg(0);
BENCHMARK(OpenSslSha384)->Name("Sha384/52B/openssl");
// No path argument here, because OursMd5 passes no chooser and never reads one.
BENCHMARK(OursMd5)->Name("Md5/20B/ours");
BENCHMARK(OpenSslMd5)->Name("Md5/20B/openssl");
