// The lookup-table AES: four combined tables per encryption round; decryption works on the
// unchanged round keys, so each of its rounds is InvMixColumns through tables followed by
// InvShiftRows and InvSubBytes through the inverse S-box.

#include <cstdint>

#include "cipher/aes_internal.h"
#include "cipher/aes_tables.h"

namespace veilscript::aes_table {
namespace {

using aes_tables::kEncryption;
using aes_tables::kInverseSbox;
using aes_tables::kInvMix;
using aes_tables::kSbox;

using State = std::uint32_t[4];

// Built by shifts, so the host's byte order does not matter: bytes 01 02 03 04 give 0x04030201.
std::uint32_t LoadColumn(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void StoreColumn(std::uint32_t column, std::uint8_t* bytes) {
    for (int row = 0; row < 4; ++row) bytes[row] = static_cast<std::uint8_t>(column >> 8 * row);
}

std::uint8_t Row(std::uint32_t column, int row) { return static_cast<std::uint8_t>(column >> 8 * row); }

// XOR undoes itself, so both directions use this helper.
void AddRoundKey(State& state, const std::uint8_t* roundKey) {
    for (int c = 0; c < 4; ++c) state[c] ^= LoadColumn(roundKey + 4 * c);
}

// Output column c takes row r from input column c + r: ShiftRows folded into the lookups.
std::uint32_t EncryptColumn(const State& in, int c) {
    // Each lookup returns a whole column with SubBytes and MixColumns already applied, so four
    // XORed lookups finish the round but for its key. For c = 3 the rows come from columns 3, 0, 1
    // and 2.
    return kEncryption[0][Row(in[c], 0)] ^ kEncryption[1][Row(in[(c + 1) % 4], 1)] ^
           kEncryption[2][Row(in[(c + 2) % 4], 2)] ^ kEncryption[3][Row(in[(c + 3) % 4], 3)];
}

// The last AES round has no MixColumns, so this takes bare S-box bytes with the same row shifts.
std::uint32_t LastEncryptColumn(const State& in, int c) {
    return aes_tables::Column(kSbox[Row(in[c], 0)], kSbox[Row(in[(c + 1) % 4], 1)],
                              kSbox[Row(in[(c + 2) % 4], 2)], kSbox[Row(in[(c + 3) % 4], 3)]);
}

// Output column c takes row r from input column c - r.
void InvShiftSubBytes(State& state) {
    // Each output column reads all four input columns, so writing in place without this copy would
    // mix old and new values.
    const State in = {state[0], state[1], state[2], state[3]};
    for (int c = 0; c < 4; ++c) {
        // Adding 3 modulo 4 steps one column back without a negative index: for c = 0 the rows
        // come from columns 0, 3, 2 and 1.
        state[c] =
            aes_tables::Column(kInverseSbox[Row(in[c], 0)], kInverseSbox[Row(in[(c + 3) % 4], 1)],
                               kInverseSbox[Row(in[(c + 2) % 4], 2)], kInverseSbox[Row(in[(c + 1) % 4], 3)]);
    }
}

}  // namespace

// InvMixColumns is linear over XOR, so the four bytes can be looked up apart and combined. Key
// preparation in aes.cpp uses this as well as DecryptBlock.
std::uint32_t InvMixColumn(std::uint32_t column) {
    return kInvMix[0][Row(column, 0)] ^ kInvMix[1][Row(column, 1)] ^ kInvMix[2][Row(column, 2)] ^
           kInvMix[3][Row(column, 3)];
}

void EncryptBlock(const AesKeySchedule& schedule, std::uint8_t* block) {
    const std::uint8_t* roundKey = schedule.roundKeys;
    State state = {LoadColumn(block), LoadColumn(block + 4), LoadColumn(block + 8), LoadColumn(block + 12)};
    AddRoundKey(state, roundKey);
    for (int round = 1; round < schedule.rounds; ++round) {
        roundKey += 16;
        const State in = {state[0], state[1], state[2], state[3]};
        for (int c = 0; c < 4; ++c) state[c] = EncryptColumn(in, c) ^ LoadColumn(roundKey + 4 * c);
    }
    // The loop stops at key rounds - 1; this step reaches the last one, at byte 160 with 10
    // rounds.
    roundKey += 16;
    for (int c = 0; c < 4; ++c)
        StoreColumn(LastEncryptColumn(state, c) ^ LoadColumn(roundKey + 4 * c), block + 4 * c);
}

void DecryptBlock(const AesKeySchedule& schedule, std::uint8_t* block) {
    const std::uint8_t* roundKey = schedule.roundKeys + 16 * schedule.rounds;
    State state = {LoadColumn(block), LoadColumn(block + 4), LoadColumn(block + 8), LoadColumn(block + 12)};
    AddRoundKey(state, roundKey);
    InvShiftSubBytes(state);
    for (int round = schedule.rounds - 1; round >= 1; --round) {
        roundKey -= 16;
        // The key goes in before InvMixColumn, so the transform covers it too. That is why the
        // unchanged round keys serve here, while the instructions need theirs transformed
        // beforehand.
        AddRoundKey(state, roundKey);
        for (auto& column : state) column = InvMixColumn(column);
        InvShiftSubBytes(state);
    }
    // The loop ends on key 1, so key 0, the first one encryption added, is taken from the start of
    // the schedule.
    AddRoundKey(state, schedule.roundKeys);
    for (int c = 0; c < 4; ++c) StoreColumn(state[c], block + 4 * c);
}

}  // namespace veilscript::aes_table
