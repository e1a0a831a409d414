// How close each key derivation comes to the limit its algorithm sets. The generator is one
// serial chain: every output byte hashes (counter, pool) in three SHA-1 blocks and feeds a digest
// byte back into the pool, so the next byte cannot start its blocks from the changed one on before
// this one ends. Which block changed decides how many compressions the next byte has to wait
// for; blocks before it can be hashed ahead. The closing loop is a chain of one-block hashes.
// The limit is therefore
//   (compressions the draws wait for) x (latency of one SHA-1 compression)
//   + (blocks of the derivation's own hashes) x (latency of one compression of that hash),
// with both latencies measured here, in the same run as the derivations, as dependent chains of
// compressions over ready message blocks: chains as long as the derivation's own, run right
// before and right after it. The counts come from running the derivation once with
// counting wrappers around its generator and hash.
//
// Arguments: key size in bytes, then the path (1 the processor's extensions, 0 portable code).
// The OpenSSL peer keeps its own choice of instructions; for its portable figures run with
// OPENSSL_ia32cap=":~0x20000000".
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "hash/cpu_features.h"
#include "keys/hash_policies.h"
#include "keys/key_derivation.h"
#include "keys/key_derivation_steps.h"
#include "keys/random_pool.h"
#include "keys/random_pool_steps.h"

namespace {

using namespace veilscript;

constexpr std::string_view kPassword = "password";

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

template <typename Work>
double SecondsOf(Work&& work) {
    const double start = ThreadSeconds();
    work();
    return ThreadSeconds() - start;
}

// --- Counting the work of one derivation -------------------------------------------------------

constexpr std::uint32_t kCounterBytes = 4;
constexpr std::uint32_t kSha1Block = 64;

// Compressions that the byte after a draw must run after this draw's feedback: the block that
// holds the changed pool byte and every block after it.
std::uint64_t BlocksWaitingAfter(std::uint32_t counter) {
    const std::uint32_t changedBlock = (kCounterBytes + counter % kRandomPoolSize) / kSha1Block;
    return 3 - changedBlock;
}

struct DrawCount {
    std::uint64_t draws = 0;
    std::uint64_t waitingCompressions = 0;
};

// The record's own stream, one byte at a time, noting the chain each byte sits on.
struct CountingGenerator {
    using Record = RandomPool;
    Record& record;
    DrawCount* count;
    bool first = true;
    std::uint32_t previousCounter = 0;

    void Draw(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // The first byte after seeding has nothing hashed ahead.
            count->waitingCompressions += first ? 3 : BlocksWaitingAfter(previousCounter);
            first = false;
            previousCounter = record.counter;
            ++count->draws;
            pool_detail::DrawBytes(record, out + i, 1);
        }
    }
};

DrawCount* activeDrawCount = nullptr;

// A generator type the derivation can construct from its record alone.
struct CountingPoolGenerator : CountingGenerator {
    explicit CountingPoolGenerator(RandomPool& record) : CountingGenerator{record, activeDrawCount} {}
};

// The derivation's hash with a tally of the blocks it compresses.
template <typename Hash, std::size_t kBlock, std::size_t kLengthBytes>
struct CountingHash {
    struct Context {
        typename Hash::Context inner;
        std::uint64_t bytes;
    };
    static constexpr std::size_t kDigestSize = Hash::kDigestSize;
    static inline std::uint64_t blocks = 0;

    static void Init(Context& context) {
        Hash::Init(context.inner);
        context.bytes = 0;
    }
    static void Update(Context& context, const std::uint8_t* data, std::size_t count) {
        Hash::Update(context.inner, data, count);
        context.bytes += count;
    }
    static void Final(Context& context, std::uint8_t* digest) {
        Hash::Final(context.inner, digest);
        blocks += (context.bytes + 1 + kLengthBytes + kBlock - 1) / kBlock;  // marker and length
    }
};

struct WorkCount {
    DrawCount generator;
    std::uint64_t hashBlocks = 0;
};

template <typename Hash, std::size_t kBlock, std::size_t kLengthBytes>
WorkCount CountWork(std::span<const std::uint8_t> expectedKey) {
    using Counting = CountingHash<Hash, kBlock, kLengthBytes>;
    WorkCount work;
    activeDrawCount = &work.generator;
    Counting::blocks = 0;
    std::vector<std::uint8_t> key(Hash::kDigestSize);
    derivation_detail::KeyDerivation<Counting, CountingPoolGenerator> derivation;
    derivation.Run(kPassword, key.data());
    activeDrawCount = nullptr;
    work.hashBlocks = Counting::blocks;
    if (!std::equal(key.begin(), key.end(), expectedKey.begin(), expectedKey.end())) {
        work.hashBlocks = 0;  // reported as an error by the caller
    }
    return work;
}

// --- Latency of one compression ---------------------------------------------------------------

constexpr std::size_t kChainMessageBlocks = 512;

template <std::size_t kBlockSize>
const std::vector<std::uint8_t>& ChainMessage() {
    static const std::vector<std::uint8_t> message = [] {
        std::vector<std::uint8_t> bytes(kChainMessageBlocks * kBlockSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
        }
        return bytes;
    }();
    return message;
}

// Seconds of a dependent chain of `blocks` compressions over ready blocks: one long message
// hashed whole (a short one, fed again and again so that it stays in the cache), so that each
// block starts from the chaining values of the one before.
template <typename Context, auto init, auto update, auto final, std::size_t kDigest, std::size_t kBlockSize>
double ChainSeconds(std::uint64_t blocks) {
    const std::vector<std::uint8_t>& message = ChainMessage<kBlockSize>();
    const std::uint64_t messageBlocks = blocks > 1 ? blocks - 1 : 0;  // Final adds the padding block
    std::uint8_t digest[kDigest];
    const double seconds = SecondsOf([&] {
        Context context;
        init(context);
        for (std::uint64_t done = 0; done < messageBlocks;) {
            const std::uint64_t part = std::min<std::uint64_t>(kChainMessageBlocks, messageBlocks - done);
            update(context, message.data(), static_cast<std::uint32_t>(part * kBlockSize));
            done += part;
        }
        final(context, digest);
    });
    benchmark::DoNotOptimize(digest);
    return seconds;
}

// Seconds per compression: the best of a few short chains, for the figures of one compression.
template <double (*chain)(std::uint64_t)>
double CompressionLatency() {
    constexpr std::uint64_t kBlocks = kChainMessageBlocks * 32 + 1;
    double best = std::numeric_limits<double>::infinity();
    for (int sample = 0; sample < 16; ++sample) {
        best = std::min(best, chain(kBlocks));
    }
    return best / static_cast<double>(kBlocks);
}

void Sha1Update32(Sha1Context& c, const std::uint8_t* d, std::uint32_t n) { Sha1Update(c, d, n); }
void Md5Update32(Md5Context& c, const std::uint8_t* d, std::uint32_t n) {
    Md5Update(c, d, static_cast<std::int32_t>(n));
}

double Sha1Chain(std::uint64_t blocks) {
    return ChainSeconds<Sha1Context, Sha1Init, Sha1Update32, Sha1Final, 20, 64>(blocks);
}
double Md5Chain(std::uint64_t blocks) {
    return ChainSeconds<Md5Context, Md5Init, Md5Update32, Md5Final, 16, 64>(blocks);
}
double Sha256Chain(std::uint64_t blocks) {
    return ChainSeconds<Sha256Context, Sha256Init, Sha256Update, Sha256Final, 32, 64>(blocks);
}
double Sha512Chain(std::uint64_t blocks) {
    return ChainSeconds<Sha384Context, Sha384Init, Sha384Update, Sha384Final, 48, 128>(blocks);
}

double Sha1Latency() { return CompressionLatency<Sha1Chain>(); }
double Md5Latency() { return CompressionLatency<Md5Chain>(); }
double Sha256Latency() { return CompressionLatency<Sha256Chain>(); }
double Sha512Latency() { return CompressionLatency<Sha512Chain>(); }

// --- The OpenSSL peer -------------------------------------------------------------------------

struct OpensslMd5 {
    using Context = MD5_CTX;
    static constexpr std::size_t kDigestSize = 16;
    static void Init(Context& c) { MD5_Init(&c); }
    static void Update(Context& c, const std::uint8_t* d, std::size_t n) { MD5_Update(&c, d, n); }
    static void Final(Context& c, std::uint8_t* out) { MD5_Final(out, &c); }
};
struct OpensslSha256 {
    using Context = SHA256_CTX;
    static constexpr std::size_t kDigestSize = 32;
    static void Init(Context& c) { SHA256_Init(&c); }
    static void Update(Context& c, const std::uint8_t* d, std::size_t n) { SHA256_Update(&c, d, n); }
    static void Final(Context& c, std::uint8_t* out) { SHA256_Final(out, &c); }
};
struct OpensslSha384 {
    using Context = SHA512_CTX;
    static constexpr std::size_t kDigestSize = 48;
    static void Init(Context& c) { SHA384_Init(&c); }
    static void Update(Context& c, const std::uint8_t* d, std::size_t n) { SHA384_Update(&c, d, n); }
    static void Final(Context& c, std::uint8_t* out) { SHA384_Final(out, &c); }
};

struct OpensslPoolRecord {
    SHA_CTX hashState;
    std::uint8_t digest[20];
    std::uint8_t pool[kRandomPoolSize];
    std::uint32_t counter;
};

struct OpensslGenerator {
    using Record = OpensslPoolRecord;
    Record& record;

    void Draw(std::uint8_t* out, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            std::uint8_t counterBytes[4];
            for (int i = 0; i < 4; ++i) {
                counterBytes[i] = static_cast<std::uint8_t>(record.counter >> (8 * i));
            }
            SHA1_Init(&record.hashState);
            SHA1_Update(&record.hashState, counterBytes, sizeof counterBytes);
            SHA1_Update(&record.hashState, record.pool, sizeof record.pool);
            SHA1_Final(record.digest, &record.hashState);
            out[n] = pool_detail::FoldDigest(record.pool, record.counter, record.digest[0], record.digest[1]);
        }
    }
};

// --- The benchmark ----------------------------------------------------------------------------

// The limit, run: the chains of dependent compressions that the derivation's counts add up to,
// timed whole, so that they meet the processor at the speed the derivation met it.
struct LimitRun {
    double sha1Seconds = 0;
    double hashSeconds = 0;
    double Seconds() const { return sha1Seconds + hashSeconds; }
};

LimitRun RunLimit(const WorkCount& work, double (*hashChain)(std::uint64_t)) {
    return {Sha1Chain(work.generator.waitingCompressions), hashChain(work.hashBlocks)};
}

template <std::size_t kSize, typename OurHash, typename PeerHash, std::size_t kBlock,
          std::size_t kLengthBytes>
void DerivationAgainstLimit(benchmark::State& state,
                            void (*derive)(std::string_view, std::span<std::uint8_t, kSize>),
                            double (*hashChain)(std::uint64_t)) {
    const bool extensions = state.range(0) != 0;
    SetShaExtensionsEnabled(extensions);
    if (ShaExtensionsActive() != extensions) {
        state.SkipWithError("no SHA extensions on this processor");
        return;
    }
    std::array<std::uint8_t, kSize> ours{};
    derive(kPassword, ours);
    const WorkCount work = CountWork<OurHash, kBlock, kLengthBytes>(ours);
    if (work.hashBlocks == 0) {
        state.SkipWithError("the counting run derived another key");
        SetShaExtensionsEnabled(true);
        return;
    }

    std::array<std::uint8_t, kSize> peer{};
    double oursTotal = 0, peerTotal = 0, limitTotal = 0, sha1Total = 0, hashTotal = 0;
    double bestRatio = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        // The limit right before and right after our derivation, and their mean as its limit:
        // the speed of a shared processor drifts over seconds, and a limit taken from a moment's
        // best would charge that drift to the derivation.
        const LimitRun before = RunLimit(work, hashChain);
        const double oursSeconds = SecondsOf([&] { derive(kPassword, ours); });
        const LimitRun after = RunLimit(work, hashChain);
        const double peerSeconds = SecondsOf([&] {
            derivation_detail::KeyDerivation<PeerHash, OpensslGenerator> derivation;
            derivation.Run(kPassword, peer.data());
        });
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(peer.data());
        const double limit = (before.Seconds() + after.Seconds()) / 2;
        oursTotal += oursSeconds;
        peerTotal += peerSeconds;
        limitTotal += limit;
        sha1Total += (before.sha1Seconds + after.sha1Seconds) / 2;
        hashTotal += (before.hashSeconds + after.hashSeconds) / 2;
        bestRatio = std::min(bestRatio, oursSeconds / limit);
    }
    SetShaExtensionsEnabled(true);
    if (ours != peer) {
        state.SkipWithError("the OpenSSL peer derived another key");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * oursTotal / n;
    state.counters["limit_ms"] = 1e3 * limitTotal / n;
    state.counters["ratio"] = oursTotal / limitTotal;
    state.counters["best_ratio"] = bestRatio;
    state.counters["openssl_ratio"] = peerTotal / limitTotal;
    state.counters["sha1_ns"] = 1e9 * sha1Total / n / static_cast<double>(work.generator.waitingCompressions);
    state.counters["hash_ns"] = 1e9 * hashTotal / n / static_cast<double>(work.hashBlocks);
    state.counters["draws"] = static_cast<double>(work.generator.draws);
    state.counters["waits_per_draw"] =
        static_cast<double>(work.generator.waitingCompressions) / static_cast<double>(work.generator.draws);
    state.counters["hash_blocks"] = static_cast<double>(work.hashBlocks);
    state.SetLabel(extensions ? "SHA extensions" : "portable");
}

void BM_DeriveKey128Limit(benchmark::State& state) {
    DerivationAgainstLimit<16, derivation_detail::Md5Hash, OpensslMd5, 64, 8>(state, DeriveKey128, Md5Chain);
}
void BM_DeriveKey256Limit(benchmark::State& state) {
    DerivationAgainstLimit<32, derivation_detail::Sha256Hash, OpensslSha256, 64, 8>(state, DeriveKey256,
                                                                                    Sha256Chain);
}
void BM_DeriveKey384Limit(benchmark::State& state) {
    DerivationAgainstLimit<48, derivation_detail::Sha384Hash, OpensslSha384, 128, 16>(state, DeriveKey384,
                                                                                      Sha512Chain);
}

BENCHMARK(BM_DeriveKey128Limit)
    ->ArgName("extensions")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_DeriveKey256Limit)
    ->ArgName("extensions")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_DeriveKey384Limit)
    ->ArgName("extensions")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The latency of each compression alone, per path.
void BM_CompressionChain(benchmark::State& state, double (*latency)()) {
    const bool extensions = state.range(0) != 0;
    SetShaExtensionsEnabled(extensions);
    double total = 0;
    for (auto _ : state) {
        total += latency();
    }
    SetShaExtensionsEnabled(true);
    state.counters["ns_per_compression"] = 1e9 * total / static_cast<double>(state.iterations());
    state.SetLabel(extensions ? "fast path" : "portable");
}

BENCHMARK_CAPTURE(BM_CompressionChain, sha1, Sha1Latency)->ArgName("extensions")->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(BM_CompressionChain, sha256, Sha256Latency)->ArgName("extensions")->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(BM_CompressionChain, sha512, Sha512Latency)->ArgName("extensions")->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(BM_CompressionChain, md5, Md5Latency)->ArgName("extensions")->Arg(1)->Arg(0);

}  // namespace

namespace {

// The closing loop alone, per pass, beside the latency of one compression of its hash: the
// loop's own share of the limit.
template <typename Hash>
void BM_ClosingLoop(benchmark::State& state, double (*latency)()) {
    const bool extensions = state.range(0) != 0;
    SetShaExtensionsEnabled(extensions);
    using Derivation = derivation_detail::KeyDerivation<Hash, pool_detail::PoolGenerator>;
    std::array<std::uint8_t, Hash::kDigestSize> value{};
    double loop = 0;
    double chain = 0;
    for (auto _ : state) {
        chain += latency();
        loop += SecondsOf([&] { Derivation::FinalLoop(value.data()); });
        benchmark::DoNotOptimize(value.data());
    }
    SetShaExtensionsEnabled(true);
    const double n = static_cast<double>(state.iterations());
    const double passes = static_cast<double>(Derivation::kFinalPasses);
    state.counters["ns_per_pass"] = 1e9 * loop / n / passes;
    state.counters["ns_per_compression"] = 1e9 * chain / n;
    state.counters["ratio"] = loop / passes / chain;
    state.SetLabel(extensions ? "fast path" : "portable");
}

void BM_ClosingLoopMd5(benchmark::State& state) {
    BM_ClosingLoop<derivation_detail::Md5Hash>(state, Md5Latency);
}
void BM_ClosingLoopSha256(benchmark::State& state) {
    BM_ClosingLoop<derivation_detail::Sha256Hash>(state, Sha256Latency);
}
void BM_ClosingLoopSha384(benchmark::State& state) {
    BM_ClosingLoop<derivation_detail::Sha384Hash>(state, Sha512Latency);
}

BENCHMARK(BM_ClosingLoopMd5)->ArgName("extensions")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosingLoopSha256)->ArgName("extensions")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosingLoopSha384)->ArgName("extensions")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
