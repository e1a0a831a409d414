#include "hash/sha1_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "hash/sha1_compress.h"

namespace veilscript {
namespace {

// Rounds over a kept schedule equal the plain compression.
TEST(ScheduledCompression, EqualsPlainCompression) {
    std::mt19937 engine(32);
    for (int round = 0; round < 300; ++round) {
        std::array<std::uint32_t, 5> state;
        std::array<std::uint8_t, 64> block;
        for (auto& word : state) word = engine();
        for (auto& byte : block) byte = static_cast<std::uint8_t>(engine());
        if (round == 0) {
            block.fill(0xFF);  // every carry of the added constants
        } else if (round == 1) {
            block.fill(0);
        }

        auto expected = state;
        Sha1CompressBlocks(expected.data(), block.data(), 1);

        Sha1Schedule schedule;
        Sha1ExpandSchedule(block.data(), schedule);
        Sha1CompressScheduled(state.data(), schedule);
        ASSERT_EQ(state, expected) << round;
    }
}

// Lane B from an expansion split in two: a base block's and that of a difference in the first word
// (as the generator's blocks differ, in the counter), single bits and whole words.
TEST(ScheduledCompression, SplitExpansionEqualsPlainCompression) {
    std::mt19937 engine(33);
    for (int round = 0; round < 300; ++round) {
        std::array<std::uint32_t, 5> stateA;
        std::array<std::uint32_t, 5> stateB;
        std::array<std::uint8_t, 64> blockA;
        std::array<std::uint8_t, 64> base;
        std::array<std::uint8_t, 64> difference{};
        for (auto& word : stateA) word = engine();
        for (auto& word : stateB) word = engine();
        for (auto& byte : blockA) byte = static_cast<std::uint8_t>(engine());
        for (auto& byte : base) byte = static_cast<std::uint8_t>(engine());
        if (round % 2 == 0) {
            difference[(round / 2) % 4] = static_cast<std::uint8_t>(1u << (round / 8) % 8);
        } else {
            for (std::size_t i = 0; i < 4; ++i) {
                difference[i] = static_cast<std::uint8_t>(engine());
            }
        }
        if (round < 2) {
            base.fill(0xFF);  // every carry of the added constants
        }
        std::array<std::uint8_t, 64> blockB;
        for (std::size_t i = 0; i < blockB.size(); ++i) {
            blockB[i] = static_cast<std::uint8_t>(base[i] ^ difference[i]);
        }

        auto expectedA = stateA;
        auto expectedB = stateB;
        Sha1CompressBlocks(expectedA.data(), blockA.data(), 1);
        Sha1CompressBlocks(expectedB.data(), blockB.data(), 1);

        Sha1Schedule scheduleA;
        Sha1ExpandSchedule(blockA.data(), scheduleA);
        std::uint32_t baseWords[80];
        std::uint32_t differenceWords[80];
        Sha1ExpandMessage(base.data(), baseWords);
        Sha1ExpandMessage(difference.data(), differenceWords);
        Sha1CompressScheduledBesideSplit(stateA.data(), scheduleA, stateB.data(), baseWords, differenceWords);
        ASSERT_EQ(stateA, expectedA) << round;
        ASSERT_EQ(stateB, expectedB) << round;
    }
}

}  // namespace
}  // namespace veilscript
