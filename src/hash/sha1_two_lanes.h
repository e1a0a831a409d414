#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

// Two independent one-block SHA-1 compressions run side by side. A single compression is one
// long chain of dependent steps, so a second, unrelated chain fits into the waiting time almost
// for free. Uses the SHA extensions whenever Sha1CompressBlocks does; same results either way.
// Lane A compresses countA ≥ 1 consecutive blocks, lane B one block beside A's first.
void Sha1CompressTwoLanes(std::uint32_t stateA[5], const std::uint8_t* blocksA, std::size_t countA,
                          std::uint32_t stateB[5], const std::uint8_t* blockB);

// A block's message schedule with the round constants already added. Portable code spends a good
// part of each compression on the schedule, and the generator hashes some blocks unchanged over
// many draws: it expands those once and reruns only the rounds. Holds message data; wipe it.
struct Sha1Schedule {
    std::uint32_t words[80];
};

void Sha1ExpandSchedule(const std::uint8_t* block, Sha1Schedule& schedule);

// The 80 words of a block's message expansion alone, without the round constants. The expansion
// is linear over exclusive or, so the expansion of two blocks' exclusive or is the exclusive or of
// their expansions: a caller whose blocks differ in few bits can keep the expansion of a base
// block and of each difference, and combine them in the rounds below.
void Sha1ExpandMessage(const std::uint8_t* block, std::uint32_t words[80]);
// The rounds alone, without the SHA extensions: one lane, or two side by side.
void Sha1CompressScheduled(std::uint32_t state[5], const Sha1Schedule& schedule);
void Sha1CompressScheduledTwoLanes(std::uint32_t stateA[5], const Sha1Schedule& scheduleA,
                                   std::uint32_t stateB[5], const Sha1Schedule& scheduleB);
// As above, with lane B's expanded message given as baseB[t] ^ deltaB[t] (both from
// Sha1ExpandMessage), where deltaB is the expansion of a block that is zero beyond its first word,
// such as a difference in a counter kept there.
void Sha1CompressScheduledBesideSplit(std::uint32_t stateA[5], const Sha1Schedule& scheduleA,
                                      std::uint32_t stateB[5], const std::uint32_t baseB[80],
                                      const std::uint32_t deltaB[80]);

}  // namespace veilscript
