// The generator's byte path on the x86 SHA extensions, built for the latency of its one serial
// chain. Output byte n hashes three blocks: counter and pool bytes 0-59, pool bytes 60-123, and
// pool bytes 124-127 with the padding; it changes one pool byte, at counter mod 128. Byte n + 1
// therefore waits only for the block holding that byte and the blocks after it. The blocks before
// it are hashed ahead, in a second lane beside byte n's own blocks, so that the chain shrinks to
// three compressions after 60 of every 128 bytes, two after 64 of them and one after the rest.
//
// Everything on the chain stays in vector registers: the chaining values pass from block to block
// and from lane to lane without a store, and the digest byte goes back into the message with one
// shuffle and a whole-vector store, which the next load of that vector picks up directly.
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "hash/secure_zero.h"
#include "keys/pool_draw_kernels.h"
#include "keys/random_pool_steps.h"

#define VEILSCRIPT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace veilscript::pool_detail {
namespace {

constexpr std::size_t kCounterSize = 4;
constexpr std::size_t kMessageSize = kCounterSize + kPoolSize;  // 132
constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kBlockCount = 3;

// Chaining values: A in the top lane of abcd and D in the bottom one, E alone in the top lane of
// its own vector, as the round instructions expect.
struct Chain {
    __m128i abcd;
    __m128i e;
};

VEILSCRIPT_SHA_TARGET inline Chain InitialChain() {
    return {
        _mm_set_epi32(0x67452301, static_cast<int>(0xEFCDAB89u), static_cast<int>(0x98BADCFEu), 0x10325476),
        _mm_set_epi32(static_cast<int>(0xC3D2E1F0u), 0, 0, 0)};
}

// Reverses all 16 bytes, so that the first big-endian message word lands in the top lane.
VEILSCRIPT_SHA_TARGET inline __m128i Reversed(__m128i plain) {
    return _mm_shuffle_epi8(plain, _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F));
}

// One block of one lane. Rounds 4g to 4g+3 take message vector g, which for g ≥ 4 is made from
// the four before it.
struct Lane {
    __m128i abcd;
    __m128i saved;
    __m128i previous;
    __m128i e;
    __m128i msg[4];
    const std::uint8_t* block;

    // first: the block's first message vector, already in round order (it may carry a counter
    // that the stored message does not).
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline Lane(Chain chain, const std::uint8_t* data,
                                                             __m128i first)
        : abcd(chain.abcd),
          saved(chain.abcd),
          previous(chain.abcd),
          e(chain.e),
          msg{first, {}, {}, {}},
          block(data) {}

    template <int g>
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Group() {
        if constexpr (g >= 1 && g < 4) {
            msg[g] = Reversed(_mm_load_si128(reinterpret_cast<const __m128i*>(block + 16 * g)));
        } else if constexpr (g >= 4) {
            __m128i mixed = _mm_sha1msg1_epu32(msg[g % 4], msg[(g - 3) % 4]);
            mixed = _mm_xor_si128(mixed, msg[(g - 2) % 4]);
            msg[g % 4] = _mm_sha1msg2_epu32(mixed, msg[(g - 1) % 4]);
        }
        __m128i withE;
        if constexpr (g == 0) {
            withE = _mm_add_epi32(e, msg[0]);
        } else {
            withE = _mm_sha1nexte_epu32(previous, msg[g % 4]);
        }
        previous = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, withE, g / 5);
    }

    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline Chain Finish() const {
        return {_mm_add_epi32(abcd, saved), _mm_sha1nexte_epu32(previous, e)};
    }
};

template <int... g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Groups(Lane& a, std::integer_sequence<int, g...>) {
    (a.Group<g>(), ...);
}

template <int... g>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Groups(Lane& a, Lane& b,
                                                                std::integer_sequence<int, g...>) {
    ((a.Group<g>(), b.Group<g>()), ...);
}

// The three padded blocks of (counter, pool). The counter bytes in the stored copy are never
// read: each lane puts its own counter into its first vector.
struct Message {
    alignas(64) std::uint8_t bytes[kBlockCount * kBlockSize];

    explicit Message(const RandomPool& record) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes + kCounterSize, record.pool, kPoolSize);
        bytes[kMessageSize] = 0x80;
        const std::uint32_t bits = kMessageSize * 8;
        bytes[sizeof bytes - 2] = static_cast<std::uint8_t>(bits >> 8);
        bytes[sizeof bytes - 1] = static_cast<std::uint8_t>(bits);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { SecureZero(bytes, sizeof bytes); }

    const std::uint8_t* Block(int index) const { return bytes + kBlockSize * index; }

    template <int block>
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline __m128i First(std::uint32_t counter) const {
        __m128i plain = _mm_load_si128(reinterpret_cast<const __m128i*>(Block(block)));
        if constexpr (block == 0) {
            plain = _mm_insert_epi32(plain, static_cast<int>(counter), 0);
        }
        return Reversed(plain);
    }

    // XORs d0, the top byte of the finished chain's A, into message byte `offset`: a shuffle
    // moves it into place, and a whole-vector store keeps the next load of that vector fast.
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Feedback(std::size_t offset, __m128i abcd) {
        alignas(16) static constexpr auto kPlace = [] {
            struct Table {
                std::uint8_t select[16][16];
            } table{};
            for (int k = 0; k < 16; ++k) {
                for (int i = 0; i < 16; ++i) {
                    table.select[k][i] = i == k ? 15 : 0x80;
                }
            }
            return table;
        }();
        auto* vector = reinterpret_cast<__m128i*>(bytes + (offset & ~std::size_t{15}));
        const __m128i place = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlace.select[offset & 15]));
        _mm_store_si128(vector, _mm_xor_si128(_mm_load_si128(vector), _mm_shuffle_epi8(abcd, place)));
    }
};

constexpr int BlockOfPoolByte(std::uint32_t counter) {
    return static_cast<int>((kCounterSize + counter % kPoolSize) / kBlockSize);
}

// The hashing ahead for the next byte: how many of its blocks are final once this byte's
// feedback lands in block `changed`.
constexpr int BlocksAhead(int changed) { return changed; }

// One output byte: the current byte's blocks from `from` on in lane A, the next byte's first
// `ahead` blocks in lane B, side by side for as long as both have blocks.
struct Draws {
    Message message;
    Chain current;  // chaining values after the current byte's blocks before `from`
    Chain next;     // the same for the next byte, once hashed ahead
    Chain done;     // the last finished digest

    template <int from, int ahead>
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void Step(std::uint32_t counter,
                                                                  std::uint32_t nextCounter) {
        constexpr int lengthA = static_cast<int>(kBlockCount) - from;
        constexpr int together = lengthA < ahead ? lengthA : ahead;
        Chain a = current;
        Chain b = InitialChain();
        StepBlocks<from, 0, together>(a, counter, b, nextCounter);
        OneLaneBlocks<from + together, lengthA - together>(a, counter);
        OneLaneBlocks<together, ahead - together>(b, nextCounter);
        done = a;
        next = b;
    }

    template <int blockA, int blockB, int count>
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void StepBlocks(Chain& a, std::uint32_t counterA,
                                                                        Chain& b, std::uint32_t counterB) {
        if constexpr (count > 0) {
            Lane laneA(a, message.Block(blockA), message.First<blockA>(counterA));
            Lane laneB(b, message.Block(blockB), message.First<blockB>(counterB));
            Groups(laneA, laneB, std::make_integer_sequence<int, 20>{});
            a = laneA.Finish();
            b = laneB.Finish();
            StepBlocks<blockA + 1, blockB + 1, count - 1>(a, counterA, b, counterB);
        }
    }

    template <int block, int count>
    [[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void OneLaneBlocks(Chain& chain,
                                                                           std::uint32_t counter) {
        if constexpr (count > 0) {
            Lane lane(chain, message.Block(block), message.First<block>(counter));
            Groups(lane, std::make_integer_sequence<int, 20>{});
            chain = lane.Finish();
            OneLaneBlocks<block + 1, count - 1>(chain, counter);
        }
    }
};

template <int from>
[[gnu::always_inline]] VEILSCRIPT_SHA_TARGET inline void StepFrom(Draws& draws, int ahead,
                                                                  std::uint32_t counter,
                                                                  std::uint32_t nextCounter) {
    switch (ahead) {
        case 0:
            draws.Step<from, 0>(counter, nextCounter);
            break;
        case 1:
            draws.Step<from, 1>(counter, nextCounter);
            break;
        default:
            draws.Step<from, 2>(counter, nextCounter);
            break;
    }
}

VEILSCRIPT_SHA_TARGET inline void Deliver(Draws& draws, std::uint32_t counter, std::uint8_t* out) {
    draws.message.Feedback(kCounterSize + counter % kPoolSize, draws.done.abcd);
    *out = static_cast<std::uint8_t>(_mm_extract_epi8(draws.done.abcd, 14));
}

// The draws at pool positions 120-127, which the plain plan above would leave waiting. After the
// byte at 123 the first two blocks stay final until the byte at 0, so the draws at 124-127 need
// wait for one compression each, provided the blocks before it are ready. The first blocks of the
// draws five ahead are hashed in the spare second-lane slots of the bytes at 120-123, and their
// second blocks from the byte at 124 on, two draws ahead. counter is the draw at position 120,
// with eight more draws to follow in this call and no wrap of the counter among them.
VEILSCRIPT_SHA_TARGET void TailDraws(Draws& draws, std::uint32_t counter, std::uint8_t* out) {
    Chain first[4];   // after block 0 of the draws at counter + 5 ... counter + 8
    Chain second[4];  // after blocks 0 and 1 of the same draws
    for (std::uint32_t i = 0; i < 4; ++i) {
        Chain a = draws.current;
        Chain b = InitialChain();
        Chain ahead = InitialChain();
        draws.StepBlocks<1, 0, 1>(a, counter + i, b, counter + i + 1);
        draws.StepBlocks<2, 0, 1>(a, counter + i, ahead, counter + i + 5);
        first[i] = ahead;
        draws.done = a;
        Deliver(draws, counter + i, out + i);
        draws.current = b;
    }
    {
        Chain a = draws.current;
        Chain b = first[0];
        Chain ahead = first[1];
        draws.StepBlocks<1, 1, 1>(a, counter + 4, b, 0);
        draws.StepBlocks<2, 1, 1>(a, counter + 4, ahead, 0);
        second[1] = ahead;
        draws.done = a;
        Deliver(draws, counter + 4, out + 4);
        draws.current = b;
    }
    for (std::uint32_t i = 5; i < 7; ++i) {
        Chain a = draws.current;
        Chain ahead = first[i - 3];
        draws.StepBlocks<2, 1, 1>(a, counter + i, ahead, 0);
        second[i - 3] = ahead;
        draws.done = a;
        Deliver(draws, counter + i, out + i);
        draws.current = second[i - 4];
    }
    Chain a = draws.current;
    draws.OneLaneBlocks<2, 1>(a, counter + 7);
    draws.done = a;
    Deliver(draws, counter + 7, out + 7);
    draws.current = second[3];
}

constexpr std::uint32_t kTailStart = 120;
constexpr std::uint32_t kTailDraws = 8;

}  // namespace

VEILSCRIPT_SHA_TARGET void DrawBytesShaExtensions(RandomPool& record, std::uint8_t* out, std::size_t count) {
    Draws draws{Message(record), InitialChain(), InitialChain(), InitialChain()};
    std::uint32_t counter = record.counter;
    int from = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if (from == 1 && counter % kPoolSize == kTailStart && count - n > kTailDraws &&
            counter <= 0xFFFFFFFFu - kTailDraws) {
            TailDraws(draws, counter, out + n);
            n += kTailDraws - 1;
            counter += kTailDraws;
            from = 2;
            continue;
        }
        std::uint32_t nextCounter = counter;
        AdvanceCounter(nextCounter);
        const int changed = BlockOfPoolByte(counter);
        const int ahead = n + 1 < count ? BlocksAhead(changed) : 0;
        switch (from) {
            case 0:
                StepFrom<0>(draws, ahead, counter, nextCounter);
                break;
            case 1:
                StepFrom<1>(draws, ahead, counter, nextCounter);
                break;
            default:
                StepFrom<2>(draws, ahead, counter, nextCounter);
                break;
        }
        draws.message.Feedback(kCounterSize + counter % kPoolSize, draws.done.abcd);
        out[n] = static_cast<std::uint8_t>(_mm_extract_epi8(draws.done.abcd, 14));
        draws.current = ahead == 0 ? InitialChain() : draws.next;
        from = ahead;
        counter = nextCounter;
    }

    std::memcpy(record.pool, draws.message.bytes + kCounterSize, kPoolSize);
    record.counter = counter;
    alignas(16) std::uint32_t state[5];
    _mm_store_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(draws.done.abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(draws.done.e, 3));
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 4; ++b) {
            record.digest[4 * i + b] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * b));
        }
    }
    SecureZero(state, sizeof state);
}

}  // namespace veilscript::pool_detail
