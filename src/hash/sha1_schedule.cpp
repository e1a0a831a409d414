#include "hash/sha1_schedule.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "hash/load_order.h"
#include "hash/secure_zero.h"

namespace veilscript {
namespace {

std::uint32_t LoadWord(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

template <int t>
constexpr std::uint32_t RoundConstant() {
    return t < 20 ? 0x5A827999u : t < 40 ? 0x6ED9EBA1u : t < 60 ? 0x8F1BBCDCu : 0xCA62C1D6u;
}

// Word t of the schedule, from the ring of the last sixteen.
template <int t>
[[gnu::always_inline]] inline void ExpandWord(std::uint32_t (&w)[16], std::uint32_t* words) {
    if constexpr (t >= 16) {
        w[t & 15] = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    }
    words[t] = w[t & 15] + RoundConstant<t>();
}

template <int t>
[[gnu::always_inline]] inline void ExpandRawWord(std::uint32_t (&w)[16], std::uint32_t* words) {
    if constexpr (t >= 16) {
        w[t & 15] = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    }
    words[t] = w[t & 15];
}

template <int... t>
[[gnu::always_inline]] inline void ExpandRawWords(std::uint32_t (&w)[16], std::uint32_t* words,
                                                  std::integer_sequence<int, t...>) {
    (ExpandRawWord<t>(w, words), ...);
}

template <int... t>
[[gnu::always_inline]] inline void ExpandWords(std::uint32_t (&w)[16], std::uint32_t* words,
                                               std::integer_sequence<int, t...>) {
    (ExpandWord<t>(w, words), ...);
}

// Round t over a prepared schedule. The working words change roles each round instead of
// moving, so with t a constant every index is fixed and the words stay in registers. The
// majority is written with + since its two terms never share a bit, which lets the adds merge.
template <int t>
[[gnu::always_inline]] inline void RoundWithWord(std::uint32_t (&v)[5], std::uint32_t word) {
    const std::uint32_t a = v[(5 - t % 5) % 5];
    std::uint32_t& b = v[(6 - t % 5) % 5];
    const std::uint32_t c = v[(7 - t % 5) % 5];
    const std::uint32_t d = v[(8 - t % 5) % 5];
    std::uint32_t& e = v[(9 - t % 5) % 5];
    std::uint32_t f;
    if constexpr (t < 20) {
        f = d ^ (b & (c ^ d));
    } else if constexpr (t < 40 || t >= 60) {
        f = b ^ c ^ d;
    } else {
        f = (b & c) + (d & (b ^ c));
    }
    e += word + f + std::rotl(a, 5);  // a, the latest word, joins last
    b = std::rotl(b, 30);
}

template <int t>
[[gnu::always_inline]] inline void ScheduledRound(std::uint32_t (&v)[5], const std::uint32_t* words) {
    RoundWithWord<t>(v, hash_detail::LoadAfter(words + t, v[(8 - t % 5) % 5]));
}

template <int... t>
[[gnu::always_inline]] inline void ScheduledRounds(std::uint32_t (&v)[5], const std::uint32_t* words,
                                                   std::integer_sequence<int, t...>) {
    (ScheduledRound<t>(v, words), ...);
}

// Whether word t of the expansion takes in message word 0 at all: the rest of the expansion of a
// block that differs from another in its first word alone is the same for both.
constexpr std::array<bool, 80> kFirstWordReaches = [] {
    std::array<bool, 80> reaches{};
    reaches[0] = true;
    for (std::size_t t = 16; t < reaches.size(); ++t) {
        reaches[t] = reaches[t - 3] || reaches[t - 8] || reaches[t - 14] || reaches[t - 16];
    }
    return reaches;
}();

// Lane B's word t is split in two parts whose exclusive or it is, with its constant still to add.
template <int t>
[[gnu::always_inline]] inline void SplitRound(std::uint32_t (&v)[5], const std::uint32_t* base,
                                              const std::uint32_t* delta) {
    const std::uint32_t after = v[(8 - t % 5) % 5];
    if constexpr (kFirstWordReaches[t]) {
        RoundWithWord<t>(
            v, (hash_detail::LoadAfter(base + t, after) ^ hash_detail::LoadAfter(delta + t, after)) +
                   RoundConstant<t>());
    } else {
        RoundWithWord<t>(v, hash_detail::LoadAfter(base + t, after) + RoundConstant<t>());
    }
}

template <int... t>
[[gnu::always_inline]] inline void ScheduledBesideSplitRounds(
    std::uint32_t (&va)[5], const std::uint32_t* wordsA, std::uint32_t (&vb)[5], const std::uint32_t* baseB,
    const std::uint32_t* deltaB, std::integer_sequence<int, t...>) {
    ((ScheduledRound<t>(va, wordsA), SplitRound<t>(vb, baseB, deltaB)), ...);
}

}  // namespace

// Scalar on purpose: the three interleaved chains of the recurrence finish sooner than one chain
// of four-word vector steps, and the expansion of a changed block lies on the draws' chain.
void Sha1ExpandSchedule(const std::uint8_t* block, Sha1Schedule& schedule) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = LoadWord(block + 4 * i);
    }
    ExpandWords(w, schedule.words, std::make_integer_sequence<int, 80>{});
    SecureZero(w, sizeof w);
}

void Sha1ExpandMessage(const std::uint8_t* block, std::uint32_t words[80]) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = LoadWord(block + 4 * i);
    }
    ExpandRawWords(w, words, std::make_integer_sequence<int, 80>{});
    SecureZero(w, sizeof w);
}

void Sha1CompressScheduledBesideSplit(std::uint32_t stateA[5], const Sha1Schedule& scheduleA,
                                      std::uint32_t stateB[5], const std::uint32_t baseB[80],
                                      const std::uint32_t deltaB[80]) {
    std::uint32_t va[5] = {stateA[0], stateA[1], stateA[2], stateA[3], stateA[4]};
    std::uint32_t vb[5] = {stateB[0], stateB[1], stateB[2], stateB[3], stateB[4]};
    ScheduledBesideSplitRounds(va, scheduleA.words, vb, baseB, deltaB, std::make_integer_sequence<int, 80>{});
    for (int i = 0; i < 5; ++i) {
        stateA[i] += va[i];
        stateB[i] += vb[i];
    }
}

void Sha1CompressScheduled(std::uint32_t state[5], const Sha1Schedule& schedule) {
    std::uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
    ScheduledRounds(v, schedule.words, std::make_integer_sequence<int, 80>{});
    for (int i = 0; i < 5; ++i) {
        state[i] += v[i];
    }
}

}  // namespace veilscript
