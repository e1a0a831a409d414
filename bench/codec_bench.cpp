// The text codec on 16 MiB, beside OpenSSL's hexadecimal conversion as a peer for the hex alphabet.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/crypto.h>

#include <cstdint>
#include <random>
#include <string>

#include "codec/text_codec.h"

namespace {

// All rates here count these 16,777,216 raw bytes, even when the input is the longer encoded text,
// so encoding, decoding and scanning can be compared directly.
constexpr std::size_t kDataSize = 16 << 20;

// The data is filled on the first call and handed out by reference afterwards, so the benchmarks
// share one 16 MiB string and don't copy it.
const std::string& RandomData() {
    static const std::string data = [] {
        std::mt19937 random(9);
        std::string bytes(kDataSize, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    }();
    return data;
}

// A 32 MiB result is above glibc's largest mmap threshold, so without this every iteration would
// map fresh pages and mostly time the kernel's page faults (a cost a program pays once, on its
// first large text). Keeping large blocks in the heap lets the figure show the codec itself.
void KeepLargeBuffersInHeap() {
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        // glibc returns free memory at the top of the heap to the kernel once it exceeds this
        // size. A low value could release one iteration's result only for the next to fault the
        // pages in again.
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

// The benchmarks that take an item number come through here first, so the allocator settings are
// made before their timed loops. The lookup result is dereferenced unchecked, so registered item
// numbers must be ones AlphabetForItem knows.
veilscript::Alphabet AlphabetArgument(const benchmark::State& state) {
    KeepLargeBuffersInHeap();
    return *veilscript::AlphabetForItem(static_cast<int>(state.range(0)));
}

void BM_EncodeToSymbols(benchmark::State& state) {
    const auto alphabet = AlphabetArgument(state);
    for (auto _ : state) benchmark::DoNotOptimize(veilscript::EncodeToSymbols(RandomData(), alphabet));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void BM_DecodeFromSymbols(benchmark::State& state) {
    const auto alphabet = AlphabetArgument(state);
    // Encoding happens once before the loop, so the figure covers decoding and the handling of its
    // result.
    const std::string symbols = veilscript::EncodeToSymbols(RandomData(), alphabet);
    for (auto _ : state) benchmark::DoNotOptimize(veilscript::DecodeFromSymbols(symbols, alphabet));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void BM_FindIllegalChars(benchmark::State& state) {
    const auto alphabet = AlphabetArgument(state);
    // The scanned text is the encoder's own output, widened beforehand, so neither encoding nor
    // widening is timed.
    const std::u16string text = veilscript::AnsiToWide(veilscript::EncodeToSymbols(RandomData(), alphabet));
    for (auto _ : state) benchmark::DoNotOptimize(veilscript::FindIllegalChars(text, alphabet));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void BM_OpenSslBufferToHex(benchmark::State& state) {
    const std::string& data = RandomData();
    // Each byte becomes two digits and the terminator needs one more, 33,554,433 characters in
    // all. That is enough because the '\0' separator argument means no separators are written.
    std::string hex(2 * kDataSize + 1, '\0');
    for (auto _ : state) {
        std::size_t length = 0;
        // OpenSSL writes into one buffer reused by all iterations, whereas our encoder returns a
        // new result each time, so allocation counts only in our figure.
        OPENSSL_buf2hexstr_ex(hex.data(), hex.size(), &length,
                              reinterpret_cast<const unsigned char*>(data.data()), data.size(), '\0');
        benchmark::DoNotOptimize(hex.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void BM_OpenSslHexToBuffer(benchmark::State& state) {
    const std::string hex = veilscript::EncodeToSymbols(RandomData(), veilscript::kAlphabetHex);
    std::string bytes(kDataSize, '\0');
    for (auto _ : state) {
        std::size_t length = 0;
        // The input is passed as a C string without a length, so the conversion finds its end at
        // the terminator. That works because hex text holds no zero bytes.
        OPENSSL_hexstr2buf_ex(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), &length,
                              hex.c_str(), '\0');
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

}  // namespace

// DenseRange includes both ends, giving three runs: items 0, 1 and 2.
BENCHMARK(BM_EncodeToSymbols)->ArgName("item")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslBufferToHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFromSymbols)->ArgName("item")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslHexToBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindIllegalChars)->ArgName("item")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
