// Key derivation and the generator's byte path: ours beside the same procedure run on OpenSSL's
// hash functions, each row timing both in one process and giving the ratio ours / OpenSSL.
// For the portable comparison run with VEILSCRIPT_DISABLE_SHA_EXTENSIONS=1 and
// OPENSSL_ia32cap=":~0x20000000" (clears the SHA bit of CPUID leaf 7 for OpenSSL).
#define OPENSSL_SUPPRESS_DEPRECATED  // the classic MD5_/SHA*_ calls are the fairest peer here
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string_view>

#include "hash/cpu_features.h"
#include "keys/key_derivation.h"
#include "keys/key_derivation_steps.h"
#include "keys/random_pool.h"
#include "keys/random_pool_steps.h"

namespace {

using veilscript::derivation_detail::KeyDerivation;

// Hash policy passed to KeyDerivation as a template argument, so one derivation procedure can run
// over different hash libraries. Everything is static and the caller owns the Context; a digest
// takes Init, then the Updates, then Final into a buffer of at least kDigestSize bytes.
struct OpensslMd5 {
    using Context = MD5_CTX;
    static constexpr std::size_t kDigestSize = 16;
    static void Init(Context& context) { MD5_Init(&context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        MD5_Update(&context, data, count);
    }
    // OpenSSL takes the digest first and the context second, the reverse of this interface, so the
    // arguments swap here.
    static void Final(Context& context, std::uint8_t* digest) { MD5_Final(digest, &context); }
};

struct OpensslSha256 {
    using Context = SHA256_CTX;
    static constexpr std::size_t kDigestSize = 32;
    static void Init(Context& context) { SHA256_Init(&context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        SHA256_Update(&context, data, count);
    }
    static void Final(Context& context, std::uint8_t* digest) { SHA256_Final(digest, &context); }
};

// SHA-384 has no context type of its own in OpenSSL: it runs on the SHA-512 state with different
// starting values and a digest cut to 48 bytes. Init and Final must therefore both be the SHA384
// calls, although the context is SHA512_CTX.
struct OpensslSha384 {
    using Context = SHA512_CTX;
    static constexpr std::size_t kDigestSize = 48;
    static void Init(Context& context) { SHA384_Init(&context); }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        SHA384_Update(&context, data, count);
    }
    static void Final(Context& context, std::uint8_t* digest) { SHA384_Final(digest, &context); }
};

// The generator record with OpenSSL's SHA-1 state, every byte hashed as init, two updates, final.
struct OpensslPoolRecord {
    SHA_CTX hashState;
    std::uint8_t digest[20];
    std::uint8_t pool[veilscript::kRandomPoolSize];
    std::uint32_t counter;
};

// Generator policy for KeyDerivation and the pool_detail templates. It holds only a reference, so
// the record must outlive it, and copies of a generator would share one stream.
struct OpensslGenerator {
    using Record = OpensslPoolRecord;
    Record& record;

    void Draw(std::uint8_t* out, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            std::uint8_t counterBytes[4];
            // Lowest byte first whatever the host's byte order: a counter of 0x01020304 is hashed
            // as 04 03 02 01.
            for (int i = 0; i < 4; ++i) {
                counterBytes[i] = static_cast<std::uint8_t>(record.counter >> (8 * i));
            }
            // The context is started afresh for each output byte, since a finalised one cannot be
            // continued. One byte thus costs a full hash of the counter's 4 bytes and the whole
            // pool.
            SHA1_Init(&record.hashState);
            SHA1_Update(&record.hashState, counterBytes, sizeof counterBytes);
            SHA1_Update(&record.hashState, record.pool, sizeof record.pool);
            SHA1_Final(record.digest, &record.hashState);
            // Only the first two digest bytes go into the fold, together with the pool and the
            // counter.
            out[n] = veilscript::pool_detail::FoldDigest(record.pool, record.counter, record.digest[0],
                                                         record.digest[1]);
        }
    }
};

// Processor time of this thread: the machine is shared, and wall time would charge other
// processes' slices to whichever side happened to be running.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Runs the work on the calling thread and returns its processor time in seconds; time spent on
// other threads would not show up.
template <typename Work>
double SecondsOf(Work&& work) {
    const double start = ThreadSeconds();
    work();
    return ThreadSeconds() - start;
}

// Both sides timed in every iteration. Besides the means, the fastest iteration of each side is
// kept: the machine is shared, and the minimum is the figure least disturbed by other work.
struct PairTimes {
    double ours = 0;
    double openssl = 0;
    // Infinity lets the first iteration replace it without a special case.
    double oursBest = std::numeric_limits<double>::infinity();
    double opensslBest = std::numeric_limits<double>::infinity();

    template <typename Ours, typename Openssl>
    void Time(Ours&& oursWork, Openssl&& opensslWork) {
        const double oursSeconds = SecondsOf(oursWork);
        const double opensslSeconds = SecondsOf(opensslWork);
        ours += oursSeconds;
        openssl += opensslSeconds;
        oursBest = std::min(oursBest, oursSeconds);
        opensslBest = std::min(opensslBest, opensslSeconds);
    }
};

// Call after the benchmark loop has ended. perIteration turns seconds per iteration into the
// reported unit: with 1e9 / 4096, a mean of 0.004096 s per iteration is 1000 ns per byte.
void ReportPair(benchmark::State& state, const PairTimes& times, double perIteration, const char* unit) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters[std::string("ours_") + unit] = times.ours / iterations * perIteration;
    state.counters[std::string("openssl_") + unit] = times.openssl / iterations * perIteration;
    // Below 1 means ours took less time. The iteration count cancels out, so the totals are
    // divided directly.
    state.counters["ratio"] = times.ours / times.openssl;
    // The two minima may come from different iterations.
    state.counters["best_ratio"] = times.oursBest / times.opensslBest;
    state.SetLabel(veilscript::ShaExtensionsActive() ? "SHA extensions" : "portable");
}

// Each caller pairs kSize with a hash of the same digest size: 16, 32 or 48 bytes. The peer
// receives a bare pointer, so the compiler does not check that size there.
template <std::size_t kSize, typename OpensslHash>
void DeriveKeyPair(benchmark::State& state,
                   void (*derive)(std::string_view, std::span<std::uint8_t, kSize>)) {
    std::array<std::uint8_t, kSize> ours{};
    std::array<std::uint8_t, kSize> peer{};
    PairTimes times;
    for (auto _ : state) {
        times.Time([&] { derive("password", ours); },
                   [&] {
                       // Built inside the timed work, so its construction counts towards the
                       // peer's time.
                       KeyDerivation<OpensslHash, OpensslGenerator> derivation;
                       derivation.Run("password", peer.data());
                   });
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(peer.data());
    }
    // The password never changes, so comparing the last iteration's keys is enough. On a mismatch
    // no figures are reported.
    if (ours != peer) {
        state.SkipWithError("the OpenSSL peer derived another key");
        return;
    }
    ReportPair(state, times, 1e3, "ms");
}

void BM_RandomByte(benchmark::State& state) {
    constexpr int kBytes = 4096;
    veilscript::RandomPool ours;
    // Both generators are seeded with the same empty input and never reseeded, so their streams
    // must stay in step across all iterations.
    veilscript::RandomSeed(ours, nullptr, 0);
    OpensslPoolRecord peerRecord;
    OpensslGenerator peer{peerRecord};
    veilscript::pool_detail::Seed(peer, nullptr, 0);
    PairTimes times;
    // Ours adds and the peer subtracts, so equal streams leave zero: draws of 200 and 17 give 217
    // - 217. Unsigned wrap-around is well defined and cancels too. It also keeps the draws from
    // being optimised away.
    unsigned sum = 0;
    for (auto _ : state) {
        times.Time(
            [&] {
                for (int n = 0; n < kBytes; ++n) {
                    sum += veilscript::RandomByte(ours);
                }
            },
            [&] {
                for (int n = 0; n < kBytes; ++n) {
                    std::uint8_t byte;
                    peer.Draw(&byte, 1);
                    sum -= byte;
                }
            });
    }
    if (sum != 0) {
        state.SkipWithError("the OpenSSL peer drew another stream");
        return;
    }
    ReportPair(state, times, 1e9 / kBytes, "ns");
}

// The generator's stream as the derivation consumes it: 32-bit draws of eight bytes each.
void BM_RandomWord32(benchmark::State& state) {
    // At eight bytes a draw this takes 8192 bytes per iteration, twice what BM_RandomByte takes,
    // and the figure is per word, not per byte.
    constexpr int kWords = 1024;
    veilscript::RandomPool ours;
    veilscript::RandomSeed(ours, nullptr, 0);
    OpensslPoolRecord peerRecord;
    OpensslGenerator peer{peerRecord};
    veilscript::pool_detail::Seed(peer, nullptr, 0);
    PairTimes times;
    std::uint32_t sum = 0;
    for (auto _ : state) {
        times.Time(
            [&] {
                for (int n = 0; n < kWords; ++n) {
                    sum += veilscript::RandomWord32(ours);
                }
            },
            [&] {
                for (int n = 0; n < kWords; ++n) {
                    sum -= veilscript::pool_detail::Word32(peer);
                }
            });
    }
    if (sum != 0) {
        state.SkipWithError("the OpenSSL peer drew another stream");
        return;
    }
    ReportPair(state, times, 1e9 / kWords, "ns");
}

void BM_DeriveKey128(benchmark::State& state) {
    DeriveKeyPair<16, OpensslMd5>(state, veilscript::DeriveKey128);
}
void BM_DeriveKey256(benchmark::State& state) {
    DeriveKeyPair<32, OpensslSha256>(state, veilscript::DeriveKey256);
}
void BM_DeriveKey384(benchmark::State& state) {
    DeriveKeyPair<48, OpensslSha384>(state, veilscript::DeriveKey384);
}

// The library's own time column covers both sides together; the counters hold the separate
// figures. The key rows run for at least two seconds to gather more iterations.
BENCHMARK(BM_DeriveKey128)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeriveKey256)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeriveKey384)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RandomByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomWord32)->Unit(benchmark::kMillisecond);

}  // namespace
