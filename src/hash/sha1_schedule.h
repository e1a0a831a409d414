#pragma once

#include <cstdint>

namespace veilscript {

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
// The rounds alone, without the SHA extensions.
void Sha1CompressScheduled(std::uint32_t state[5], const Sha1Schedule& schedule);
// Two independent compressions side by side, A over its schedule and B over an expanded message
// given as baseB[t] ^ deltaB[t] (both from Sha1ExpandMessage), where deltaB is the expansion of a
// block that is zero beyond its first word, such as a difference in a counter kept there. One
// compression is a long chain of dependent steps, so the second fits into its waiting time almost
// for free.
void Sha1CompressScheduledBesideSplit(std::uint32_t stateA[5], const Sha1Schedule& scheduleA,
                                      std::uint32_t stateB[5], const std::uint32_t baseB[80],
                                      const std::uint32_t deltaB[80]);

}  // namespace veilscript
